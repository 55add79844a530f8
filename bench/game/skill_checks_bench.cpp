// The fifteen skill checks on a four-member party (the member checks on slot 1), each with
// its d100 from the game's generator and the success level, Stamina paid where a check costs
// it, against the tests' host model of the same checks on host structs.
#include <benchmark/benchmark.h>

#include <array>

#include "characters/characters.h"
#include "check_model.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recomp/sections.h"
#include "recorder.h"  // load_game_functions
#include "memory/memory.h"

namespace {

namespace ch = game::characters;

// Each address does double duty: the game side looks its function up by it, and the host model
// takes it as the key for the same check, so both sides run the same fifteen in the same order.
constexpr std::array<uint32_t, 15> kCheckAddresses{0x800766A0, 0x8007679C, 0x80076894, 0x8007693C, 0x80076A3C,
                                                   0x80076C60, 0x80076DF0, 0x80076EFC, 0x80077058, 0x80077114,
                                                   0x800771F4, 0x800773D4, 0x800774B4, 0x800775BC, 0x800782BC};
constexpr uint32_t kSlot = 1, kStamina = 60;

// Holds both sides of the comparison, planted with the same stats, skills, thresholds and
// generator state. A value changed for one side must be changed for the other, or the ratio
// compares different work.
struct Bench {
    checkmodel::Model model;
    uint32_t party = 0;
    std::array<uint32_t, 4> stats{};
    std::array<GameFunction, 15> checks{};
    Bench() {
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        for (uint32_t i = 0; i < 7; i++) {
            kit::w32(game::mem::trained_caps + 4 * i, 255);
            kit::w32(game::mem::current_caps + 4 * i, 255);
        }
        // Thresholds run 0, 5, 10 up to 100, as halfwords in console memory and again in the
        // model.
        for (uint32_t i = 0; i < 21; i++) {
            kit::w16(0x800DA348 + 2 * i, static_cast<uint16_t>(5 * i));
            model.thresholds[i] = static_cast<uint16_t>(5 * i);
        }
        party = kit::alloc(40);
        for (uint32_t n = 0; n < 4; n++) {
            checkmodel::Member& m = model.m[n];
            m.present = true;
            m.stat = {20 + 3 * static_cast<int32_t>(n), 10, 15, 20, 12, kStamina, 8};
            // Skills stay within 0 to 15: member 1 gets 5, 8, 11, 14, then 17 % 16 = 1.
            for (uint32_t k = 0; k < 12; k++) m.skill[k] = static_cast<int32_t>((n * 5 + k * 3) % 16);
            const uint32_t c = kit::alloc(game::mem::character::size), s = kit::alloc(game::mem::stats_record::size), k = kit::alloc(game::mem::skill_record::size);
            // All four stat blocks get the same value, so trained, persistent, base and current
            // agree at the start.
            for (uint32_t i = 0; i < 7; i++)
                for (uint32_t at : {game::mem::stats_record::trained, game::mem::stats_record::persistent, game::mem::stats_record::base, game::mem::stats_record::current})
                    kit::w8(s + at + i, static_cast<uint8_t>(m.stat[i]));
            for (uint32_t j = 0; j < 12; j++) kit::w8(k + 0x18 + j, static_cast<uint8_t>(m.skill[j]));
            kit::w32(c + game::mem::character::stats, s);
            kit::w32(c + game::mem::character::skills, k);
            kit::w32(party + 4 * n, c);
            stats[n] = s;
        }
        model.set_bases();
        // Functions are looked up here once, which keeps the lookup out of the timed loop.
        for (size_t i = 0; i < checks.size(); i++) checks[i] = recomp::get_function(kCheckAddresses[i]);
        // Both generators start from the same state and are not reseeded between iterations.
        kit::w32(0x800D8088, 12345);
        model.state = 12345;
    }
};
Bench& bench_state() {
    static Bench b;
    return b;
}

void BM_GameSkillChecks(benchmark::State& state) {
    Bench& b = bench_state();
    recomp_context ctx{};
    ctx.gpr[reg::sp] = kit::stack_top;
    uint8_t* rdram = kit::rdram();
    uint32_t sum = 0;
    for (auto _ : state) {
        // Checks that cost Stamina lower it, so it is refilled before each round; otherwise later
        // iterations would run on a drained party.
        for (uint32_t s : b.stats) kit::w8(s + game::mem::stats_record::current + ch::stamina, kStamina);
        for (GameFunction f : b.checks) {
            // Argument registers are set again for each call, since a called function is free to
            // overwrite them.
            ctx.gpr[reg::a0] = b.party;
            ctx.gpr[reg::a1] = kSlot;
            f(rdram, &ctx);
            sum += static_cast<uint32_t>(ctx.gpr[reg::v0]);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GameSkillChecks);

void BM_HostSkillChecks(benchmark::State& state) {
    Bench& b = bench_state();
    checkmodel::Model& model = b.model;
    uint32_t sum = 0;
    for (auto _ : state) {
        // The same refill as on the game side, so both loops carry its cost.
        for (auto& m : model.m) m.stat[checkmodel::Sta] = kStamina;
        for (uint32_t address : kCheckAddresses) sum += model.check(address, kSlot);
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostSkillChecks);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"The fifteen skill checks, four members, vs the host model:", "BM_GameSkillChecks",
                                    "BM_HostSkillChecks"}});
}
