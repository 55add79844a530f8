// The world's dice and game flags against plain host code doing the same job: RollDice(3, 6)
// against three std::uniform_int_distribution draws on std::mt19937, and GetGameFlag of a
// stored flag against a host read of the same value byte.
#include <benchmark/benchmark.h>

#include <random>

#include "flags/flags.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "world/world.h"
#include "memory/memory.h"

namespace {

constexpr uint32_t kTable = 0x80400000;
// 2305 % 10 is 5, so this flag is one of the raised ones.
constexpr uint32_t kStored = 4000, kFlag = 2305;

// A table of stored flags as the game holds one, every tenth raised.
void plant_flags() {
    // Several benchmarks call this, and the library may enter each more than once; the guard keeps
    // the memory and the random state from being reset in between.
    static bool done = false;
    if (done) return;
    done = true;
    kit::reset();
    kit::install_throwing_crash_check();
    kit::load_game_functions();
    namespace fl = game::flags;
    const uint32_t entries = kTable + 0x10;
    // Both counts are 4000, so every node is a plain one. The 8-byte nodes start 16 bytes into the
    // table and the inputs follow them, at 0x80400010 + 8 * 4000 = 0x80407D10.
    kit::w16(kTable + game::mem::game_flag_table::total, kStored);
    kit::w16(kTable + game::mem::game_flag_table::plain, kStored);
    kit::w32(kTable + game::mem::game_flag_table::nodes, entries);
    kit::w32(kTable + game::mem::game_flag_table::inputs, entries + 8 * kStored);
    for (uint32_t i = 0; i < kStored; i++) {
        kit::w8(entries + 8 * i + game::mem::flag_node::kind, game::mem::flag_node::kind_plain);
        kit::w8(entries + 8 * i + game::mem::flag_node::value, i % 10 == 5 ? 1 : 0);
    }
    kit::w32(game::mem::flag_table, kTable);
    kit::w32(game::mem::random_state, 12345);
}

void BM_RollDice3d6(benchmark::State& state) {
    plant_flags();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx{};
    for (auto _ : state) {
        // Loaded in every round, because a called function may change its argument registers. The
        // direct call keeps kit::call out of the timing.
        ctx.gpr[reg::a0] = 3;
        ctx.gpr[reg::a1] = 6;
        game::RollDice(rdram, &ctx);
        benchmark::DoNotOptimize(ctx.gpr[reg::v0]);
    }
}
BENCHMARK(BM_RollDice3d6);

void BM_Mt19937ThreeDraws(benchmark::State& state) {
    std::mt19937 rng(12345);
    // Both ends are included, so a sum runs from 3 to 18 as with three six-sided dice.
    std::uniform_int_distribution<int> die(1, 6);
    for (auto _ : state) {
        int sum = die(rng);
        sum += die(rng);
        sum += die(rng);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Mt19937ThreeDraws);

void BM_GetGameFlag(benchmark::State& state) {
    plant_flags();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx{};
    for (auto _ : state) {
        ctx.gpr[reg::a0] = kFlag;
        game::GetGameFlag(rdram, &ctx);
        benchmark::DoNotOptimize(ctx.gpr[reg::v0]);
    }
}
BENCHMARK(BM_GetGameFlag);

void BM_HostFlagByte(benchmark::State& state) {
    plant_flags();
    uint8_t* rdram = kit::rdram();
    uint32_t id = kFlag;
    for (auto _ : state) {
        // Makes the compiler treat id as unknown, so the address is worked out in each round. Flag
        // 2305 has its node at 0x80400010 + 8 * 2305 = 0x80404818.
        benchmark::DoNotOptimize(id);
        const uint32_t entries = recomp::mem_u32(rdram, kTable + game::mem::game_flag_table::nodes);
        benchmark::DoNotOptimize(recomp::mem_u8(rdram, entries + 8 * id + game::mem::flag_node::value));
    }
}
BENCHMARK(BM_HostFlagByte);

}  // namespace

// The names in each row must match the registered benchmark functions, or there is no pair to
// compare.
int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"RollDice(3, 6) vs three mt19937 dice:", "BM_RollDice3d6", "BM_Mt19937ThreeDraws"},
                                   {"GetGameFlag vs a host read of its byte:", "BM_GetGameFlag", "BM_HostFlagByte"}});
}
