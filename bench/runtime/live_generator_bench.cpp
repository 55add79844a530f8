// Generated code against what GCC makes of the same thing:
//  - 10 million known calls from a generated function to a generated leaf (a caller of 1000
//    calls, run 10,000 times), against the same pair written as game functions;
//  - calls through a BoundCallThunk against direct calls of the same host function.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "mipsrecomp/generator.h"
#include "recomp/context.h"

namespace game {
GAME_FUNC(bench_generated_pair_leaf) {}
// The caller's 1000 calls written out, as the generated caller has them.
#define MORVA_BENCH_CALL10 \
    bench_generated_pair_leaf(rdram, ctx); bench_generated_pair_leaf(rdram, ctx); \
    bench_generated_pair_leaf(rdram, ctx); bench_generated_pair_leaf(rdram, ctx); \
    bench_generated_pair_leaf(rdram, ctx); bench_generated_pair_leaf(rdram, ctx); \
    bench_generated_pair_leaf(rdram, ctx); bench_generated_pair_leaf(rdram, ctx); \
    bench_generated_pair_leaf(rdram, ctx); bench_generated_pair_leaf(rdram, ctx);
#define MORVA_BENCH_CALL100 \
    MORVA_BENCH_CALL10 MORVA_BENCH_CALL10 MORVA_BENCH_CALL10 MORVA_BENCH_CALL10 MORVA_BENCH_CALL10 \
    MORVA_BENCH_CALL10 MORVA_BENCH_CALL10 MORVA_BENCH_CALL10 MORVA_BENCH_CALL10 MORVA_BENCH_CALL10
GAME_FUNC(bench_generated_pair_caller) {
    MORVA_BENCH_CALL100 MORVA_BENCH_CALL100 MORVA_BENCH_CALL100 MORVA_BENCH_CALL100 MORVA_BENCH_CALL100
    MORVA_BENCH_CALL100 MORVA_BENCH_CALL100 MORVA_BENCH_CALL100 MORVA_BENCH_CALL100 MORVA_BENCH_CALL100
}
#undef MORVA_BENCH_CALL100
#undef MORVA_BENCH_CALL10
}  // namespace game

namespace {

constexpr int kCallsPerCaller = 1000;
constexpr int kCallerRuns = 10'000;  // 10 million calls per iteration

// The generated pair: function 0 calls function 1 (compiled after it) 1000 times.
const MipsRecomp::LiveRecompilerOutput& generated_pair() {
    static const MipsRecomp::LiveRecompilerOutput output = [] {
        MipsRecomp::SymbolContext symbols;
        MipsRecomp::LiveGenerator gen(2, MipsRecomp::LiveGeneratorSetup{});
        gen.emit_function_start("bench_caller", 0);
        for (int i = 0; i < kCallsPerCaller; i++) gen.emit_call_known(symbols, 1);
        gen.emit_return(symbols, 0);
        gen.emit_function_end();
        gen.emit_function_start("bench_leaf", 1);
        gen.emit_return(symbols, 1);
        gen.emit_function_end();
        MipsRecomp::LiveRecompilerOutput out;
        gen.finish(out);
        return out;
    }();
    return output;
}

void run_pair(benchmark::State& state, GameFunction caller) {
    std::vector<uint8_t> rdram(64);
    recomp_context ctx{};
    for (auto _ : state) {
        for (int i = 0; i < kCallerRuns; i++) caller(rdram.data(), &ctx);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCallerRuns * kCallsPerCaller);
}

void BM_GeneratedKnownCalls(benchmark::State& state) {
    const MipsRecomp::LiveRecompilerOutput& out = generated_pair();
    if (!out.good) {
        state.SkipWithError("the pair did not generate");
        return;
    }
    run_pair(state, out.functions[0]);
}
BENCHMARK(BM_GeneratedKnownCalls)->Unit(benchmark::kMillisecond);

void BM_GameFunctionKnownCalls(benchmark::State& state) { run_pair(state, game::bench_generated_pair_caller); }
BENCHMARK(BM_GameFunctionKnownCalls)->Unit(benchmark::kMillisecond);

// The host function a thunk binds: adds its third argument to v0.
__attribute__((noipa)) void bench_bound_host(uint8_t*, recomp_context* ctx, uint64_t value) { ctx->gpr[2] += value; }

constexpr int kThunkCalls = 1000;

void BM_BoundCallThunkCall(benchmark::State& state) {
    const MipsRecomp::BoundCallThunk thunk(bench_bound_host, 5);
    const GameFunction f = thunk.get_func();
    std::vector<uint8_t> rdram(64);
    recomp_context ctx{};
    for (auto _ : state) {
        for (int i = 0; i < kThunkCalls; i++) f(rdram.data(), &ctx);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(ctx.gpr[2]);
    state.SetItemsProcessed(state.iterations() * kThunkCalls);
}
BENCHMARK(BM_BoundCallThunkCall);

void BM_DirectHostCall(benchmark::State& state) {
    std::vector<uint8_t> rdram(64);
    recomp_context ctx{};
    for (auto _ : state) {
        for (int i = 0; i < kThunkCalls; i++) bench_bound_host(rdram.data(), &ctx, 5);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(ctx.gpr[2]);
    state.SetItemsProcessed(state.iterations() * kThunkCalls);
}
BENCHMARK(BM_DirectHostCall);

}  // namespace
