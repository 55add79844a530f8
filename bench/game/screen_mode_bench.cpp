// One frame of the screen mode (ScreenModeStep) with six controller events queued, over a kind-3
// screen whose window list holds the system menu on its main list (title, corner picture and
// eight entries), against the bare drawing calls of the same frame (captured once and replayed)
// in the same run. After the run the ratio (frame time / bare drawing time) is printed. This is
// a reduced scene: the party page's portraits, panels and item rows are not in it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "screens/screens.h"
#include "widget_bench_data.h"

namespace {

namespace w = game::widgets;
using widgetbench::DrawCall;

constexpr uint32_t kGfx = 0x80400000u;
uint32_t kDl = 0, kEvent = 0;
constexpr uint32_t kMenuTable = 0x800D0A48u;

struct Scene {
    uint32_t frame_end = 0;
    std::vector<DrawCall> draws;
};

uint32_t new_widget(uint32_t size = 124) { return kit::call(game::operator_new, size).u32(); }

std::map<uint32_t, uint32_t> g_pictures;
GAME_FUNC(Picture) {
    const uint32_t id = game::abi::a0(ctx);
    auto it = g_pictures.find(id);
    if (it == g_pictures.end()) it = g_pictures.emplace(id, widgetbench::plant_image(id == 0xF2 ? 96 : 16, 16)).first;
    game::abi::ret(ctx, it->second);
}
GAME_FUNC(Nothing) { game::abi::ret(ctx, 0); }
GAME_FUNC(PassGfx) { game::abi::ret(ctx, game::abi::a0(ctx)); }
uint32_t g_events = 0;
GAME_FUNC(NextEvent) {
    if (g_events == 0) {
        game::abi::ret(ctx, 0);
        return;
    }
    g_events--;
    recomp::mem_u32(rdram, game::abi::a0(ctx)) = kEvent;
    game::abi::ret(ctx, 1);
}

uint32_t frame() {
    g_events = 6;
    kit::w32(kDl, kGfx);
    kit::call(game::ScreenModeStep, kDl);
    return kit::r32(kDl);
}

const Scene& setup() {
    static Scene s = [] {
        Scene t;
        const uint32_t font = widgetbench::plant_screen_world();
        kDl = kit::alloc(8, 8);
        kEvent = kit::alloc(52, 8);
        const uint32_t base[] = {0, 0x800AFAC0, 0x800AFB38, 0x800AD630, 0x800AD640, 0x800AFB1C, 0x800ADC90,
                                 0x800ADCDC, 0x8003F6E0, 0x800AD648, 0x800AD708};
        for (uint32_t slot = 1; slot < 11; slot++) widgetbench::vtable_entry(kMenuTable, slot, base[slot]);
        static kit::Doubles doubles;  // the frames run with them too
        doubles.at(0x8009A7E8, Picture);    // LoadBundleImage
        doubles.at(0x80092A44, NextEvent);  // GetControllerEvent
        doubles.at(0x800484CC, PassGfx);    // the backdrop picture
        doubles.at(0x8004ECA0, Nothing);    // UpdateSoundSources
        // System texts.
        const uint32_t table = kit::alloc(4 * 400, 8);
        kit::w32(0x800DA0D8, table);
        for (uint32_t k : {160u, 161u, 162u, 173u, 377u})
            kit::w32(table + 4 * k, kit::alloc_string("ENTRY " + std::to_string(k)));
        kit::write_string(0x800D0A40, "QUIT");
        const uint32_t list = kit::alloc(8, 8);
        kit::w32(0x800D9690, list);
        kit::call(game::WidgetListInit, list, font);
        const uint32_t menu = kit::call(game::SystemMenuInit, new_widget(0x80)).u32();
        const uint32_t record = kit::alloc(28, 8);
        kit::w32(menu + 0x40, record);
        kit::call(game::SystemMenuShowMain, menu);
        kit::w8(menu + 0x7C, 255);
        kit::call(game::WidgetSetAlphaTree, menu, 255);
        kit::call(game::WidgetListAppend, list, menu);
        kit::call(game::WidgetSetState, menu, 3);
        kit::w32(0x800D9558, menu);
        kit::w8(0x800D9550, 3);
        kit::w8(0x800D80C8, 3);
        for (int i = 0; i < 3; i++) frame();
        {
            widgetbench::DrawCapture capture(t.draws);
            frame();
        }
        t.frame_end = frame();
        return t;
    }();
    return s;
}

void BM_ScreenModeFrame(benchmark::State& state) {
    const Scene& s = setup();
    for (auto _ : state) {
        if (frame() != s.frame_end) state.SkipWithError("display list end differs");
    }
    state.counters["draws"] = static_cast<double>(s.draws.size());
}
BENCHMARK(BM_ScreenModeFrame);

void BM_BareScreenModeDraws(benchmark::State& state) {
    const Scene& s = setup();
    // The frame also clears the screen and begins image drawing: the replay ends before it does.
    widgetbench::run_bare_draws(state, s.draws, kGfx);
}
BENCHMARK(BM_BareScreenModeDraws);

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("screen mode frame, game / bare draws:", "BM_ScreenModeFrame", "BM_BareScreenModeDraws");
    benchmark::Shutdown();
    return 0;
}
