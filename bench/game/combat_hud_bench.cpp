// One frame of the combat HUD for a party of 4 and 12 foes with 64 actors on the radar: the
// effects stepped, the frames coloured, the window list with the HUD's group drawn (frames,
// portraits, radar), the hit-point bars; against a plain C++ function that works out the same
// frame colours, bars and radar dots into a host buffer and hands each drawn item to a host
// drawing call. The callees of other areas are plain doubles: the drawing ones advance the
// display list and count. The ratio is printed at the end (the goal is 3x), and the frame against
// the screens' per-frame budget.
#include <benchmark/benchmark.h>

#include "combat_hud_world.h"
#include "console_context.h"
#include "frame_budget.h"

namespace {

using namespace hudbench;

constexpr uint32_t kHeap = 0x80300000, kHeapSize = 0x100000;

struct HudBench {
    recomp_context ctx;
    kit::Doubles doubles;
    Hud hud;
};

Hud& hud() {
    static HudBench* h = [] {
        auto* s = new HudBench;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        s->ctx = bench::console_context();
        game::abi::call(game::HeapInit, kit::rdram(), &s->ctx, kHeap, kHeapSize);
        install_hud_doubles(s->doubles);
        s->hud.ctx = &s->ctx;
        build_hud(s->hud, kit::alloc(0x5450));
        return s;
    }();
    return h->hud;
}

void BM_CombatHudFrame(benchmark::State& state) {
    Hud& h = hud();
    for (auto _ : state) benchmark::DoNotOptimize(hud_frame(h));
    if (g_drawn == 0) state.SkipWithError("nothing drawn");
}
BENCHMARK(BM_CombatHudFrame);

void BM_HostHudFrame(benchmark::State& state) {
    const Hud& h = hud();
    HostHud w;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.hp.data());
        benchmark::DoNotOptimize(host_hud_frame(w, h));
        benchmark::DoNotOptimize(w.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostHudFrame);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_budgets(argc, argv, {{"combat HUD, frame:", "BM_CombatHudFrame"}},
                                   {{"Combat HUD frame vs host arithmetic:", "BM_CombatHudFrame", "BM_HostHudFrame", 3}});
}
