// The hit-point and statistic reads the edition makes every frame, for the 18 combatants of a
// full fight: GetHP and GetMaxHP (the hit-point bar) and GetStat of Stamina (the tired mark) of
// each, against a plain C++ function computing the same clamped sums on host arrays.
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "characters/characters.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace ch = game::characters;

constexpr int kCombatants = 18;

// The same characters on the host: current and base values, and the two cap tables.
struct HostCharacter {
    std::array<int8_t, 7> current;
    std::array<uint8_t, 7> base;
};
struct HostParty {
    std::array<HostCharacter, kCombatants> members;
    std::array<int32_t, 7> base_caps, current_caps;
};

// The combatants twice, with random statistics (some below 0, some above the caps): in
// console memory, with the game's functions mapped, and on the host.
struct Fight {
    HostParty host;
    std::array<uint32_t, kCombatants> characters;
    Fight() {
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        std::mt19937 rng(64);
        for (uint32_t i = 0; i < 7; i++) {
            host.base_caps[i] = 20 + static_cast<int32_t>(rng() % 60);
            host.current_caps[i] = 20 + static_cast<int32_t>(rng() % 60);
            kit::w32(game::mem::trained_caps + 4 * i, static_cast<uint32_t>(host.base_caps[i]));
            kit::w32(game::mem::current_caps + 4 * i, static_cast<uint32_t>(host.current_caps[i]));
        }
        for (int m = 0; m < kCombatants; m++) {
            const uint32_t c = kit::alloc(game::mem::character::size), s = kit::alloc(game::mem::stats_record::size);
            kit::w32(c + game::mem::character::stats, s);
            HostCharacter& h = host.members[m];
            for (uint32_t i = 0; i < 7; i++) {
                h.base[i] = static_cast<uint8_t>(rng() % 90);
                h.current[i] = static_cast<int8_t>(static_cast<int32_t>(rng() % 100) - 10);
                kit::w8(s + game::mem::stats_record::base + i, h.base[i]);
                kit::w8(s + game::mem::stats_record::current + i, static_cast<uint8_t>(h.current[i]));
            }
            characters[m] = c;
        }
    }
};
const Fight& fight() {
    static const Fight f;
    return f;
}

uint32_t call(GameFunction f, uint8_t* rdram, recomp_context& ctx, uint32_t a0, uint32_t a1 = 0) {
    ctx.gpr[reg::a0] = a0;
    ctx.gpr[reg::a1] = a1;
    f(rdram, &ctx);
    return static_cast<uint32_t>(ctx.gpr[reg::v0]);
}

void BM_GameHitPointsAndStats(benchmark::State& state) {
    const Fight& f = fight();
    recomp_context ctx{};
    uint8_t* rdram = kit::rdram();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t c : f.characters) {
            sum += call(game::GetHP, rdram, ctx, c);
            sum += call(game::GetMaxHP, rdram, ctx, c);
            sum += call(game::GetStat, rdram, ctx, recomp::mem_u32(rdram, c + game::mem::character::stats), ch::stamina);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GameHitPointsAndStats);

int32_t clamp(int32_t v, int32_t cap) { return v < 0 ? 0 : v > cap ? cap : v; }

// The anchor: the same clamped sums, one member at a time.
__attribute__((noinline)) uint32_t host_reads(const HostParty& p, const HostCharacter& h) {
    const auto stat = [&](int i) { return clamp(h.current[i], p.current_caps[i]); };
    const auto base = [&](int i) { return clamp(h.base[i], p.base_caps[i]); };
    const uint32_t most = static_cast<uint32_t>(base(3) + base(5) + base(6)) & 0xFF;
    const uint32_t now = static_cast<uint32_t>(stat(3) + stat(5) + stat(6)) & 0xFF;
    return (now < most ? now : most) + most + static_cast<uint32_t>(stat(5));
}

void BM_HostHitPointsAndStats(benchmark::State& state) {
    const Fight& f = fight();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const HostCharacter& h : f.host.members) sum += host_reads(f.host, h);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HostHitPointsAndStats);

// Both sides agree before anything is measured.
bool agree() {
    const Fight& f = fight();
    recomp_context ctx{};
    uint8_t* rdram = kit::rdram();
    for (int m = 0; m < kCombatants; m++) {
        const uint32_t c = f.characters[m], s = recomp::mem_u32(rdram, c + game::mem::character::stats);
        const uint32_t sum = call(game::GetHP, rdram, ctx, c) + call(game::GetMaxHP, rdram, ctx, c) +
                             call(game::GetStat, rdram, ctx, s, ch::stamina);
        if (sum != host_reads(f.host, f.host.members[m])) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!agree()) {
        std::fprintf(stderr, "the game's reads and the host's disagree\n");
        return 1;
    }
    return bench::run_with_ratios(
        argc, argv, {{"GetHP, GetMaxHP, GetStat for 18 combatants vs host:", "BM_GameHitPointsAndStats",
                      "BM_HostHitPointsAndStats"}});
}
