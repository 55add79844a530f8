// run_hook with two empty hooks against three copies of a 544-byte register set (what it does
// per call: one save and a restore after each hook), and recomp_trigger_event with two empty
// callbacks against the same anchor.
#include <benchmark/benchmark.h>

#include <cstring>

#include "recomp/mod_code.h"
#include "recomp/memory.h"

namespace {

void empty_mod_hook(uint8_t*, recomp_context* ctx) { benchmark::DoNotOptimize(ctx); }

void BM_RunHookTwoEmptyHooks(benchmark::State& state) {
    recomp::mods::resize_hook_slots(1);
    recomp::mods::add_hook_entry(0, 0, empty_mod_hook);
    recomp::mods::add_hook_entry(0, 1, empty_mod_hook);
    recomp_context ctx{};
    for (auto _ : state) {
        recomp::mods::run_hook(nullptr, &ctx, 0);
        benchmark::ClobberMemory();
    }
    recomp::mods::clear_hook_slots();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RunHookTwoEmptyHooks);

void BM_TriggerEventTwoEmptyCallbacks(benchmark::State& state) {
    recomp::mods::resize_event_table(1);
    recomp::mods::register_event_callback(0, 0, empty_mod_hook);
    recomp::mods::register_event_callback(0, 1, empty_mod_hook);
    recomp_context ctx{};
    for (auto _ : state) {
        recomp::mods::recomp_trigger_event(nullptr, &ctx, 0);
        benchmark::ClobberMemory();
    }
    recomp::mods::clear_event_callbacks();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TriggerEventTwoEmptyCallbacks);

void BM_ThreeContextMemcpy(benchmark::State& state) {
    static recomp_context ctx{}, saved{};
    for (auto _ : state) {
        std::memcpy(&saved, &ctx, sizeof ctx);
        benchmark::ClobberMemory();
        std::memcpy(&ctx, &saved, sizeof ctx);
        benchmark::ClobberMemory();
        std::memcpy(&ctx, &saved, sizeof ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreeContextMemcpy);

}  // namespace
