// One frame of the combat field: six stick events in free move (each walking the acting
// combatant and placing the movement ring again, 20 ground probes), the ring drawn, the
// highlights of 18 combatants (9 marked), 16 floating numbers and 8 actor effects drawn;
// against plain host code doing the same arithmetic on host arrays. The callees of other
// areas are plain doubles: the drawing ones advance the display list and count, the ground
// probe finds flat ground. The ratio is printed at the end; the goal is 3x.
#include <benchmark/benchmark.h>

#include "combat_field_world.h"
#include "console_context.h"
#include "ratio_reporter.h"

namespace {

using namespace fieldbench;

struct FieldBench {
    recomp_context ctx;
    kit::Doubles doubles;
    Field field;
};

Field& field() {
    static FieldBench* f = [] {
        auto* s = new FieldBench;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        s->ctx = bench::console_context();
        game::abi::call(game::HeapInit, mem(), &s->ctx, kHeap, kHeapSize);
        install_field_doubles(s->doubles);
        s->field.ctx = &s->ctx;
        const uint32_t actors = kit::alloc(kFighters * kActorSize);
        build_field(s->field, kit::alloc(kRecordSize), kFighters, actors);
        return s;
    }();
    return f->field;
}

void BM_CombatFieldFrame(benchmark::State& state) {
    Field& f = field();
    for (auto _ : state) benchmark::DoNotOptimize(field_frame(f));
    if (g_drawn == 0) state.SkipWithError("nothing drawn");
}
BENCHMARK(BM_CombatFieldFrame);

void BM_HostFieldFrame(benchmark::State& state) {
    HostFieldWorld w;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.actors.data());
        benchmark::DoNotOptimize(host_field_frame(w.h, w.marked, w.actors, kFighters));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostFieldFrame);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"Combat field frame vs host arithmetic:", "BM_CombatFieldFrame", "BM_HostFieldFrame", 3}});
}
