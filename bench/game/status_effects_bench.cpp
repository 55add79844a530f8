// The per-turn status-effect update of a fight's worth of characters: UpdateStatusEffects for
// 16 characters carrying 15 effects each (plain countdowns, regeneration checks, poison
// drains of 0), against a plain C++ pass doing the same countdowns, reads and sums on host
// structs.
#include <benchmark/benchmark.h>

#include <array>

#include "characters/characters.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "memory/memory.h"

namespace {

namespace ch = game::characters;

// With 15 slots and three kinds taken in turn by j % 3, each character carries five effects of
// each kind.
constexpr int kCharacters = 16, kEffects = 15;
constexpr uint32_t kSteps = 1;  // one clock step of 72 ticks per update

// A duration of 0xFFFFFFFF marks an effect that host_update never counts down.
struct HostEffect {
    uint8_t kind, rank;
    int8_t strength;
    uint32_t duration;
};
// Entries 3, 5 and 6 of both arrays add up to the hit points. A negative current value is kept as
// stored and counts as 0 when read through now.
struct HostCharacter {
    std::array<int8_t, 7> current;
    std::array<uint8_t, 7> base;
    std::array<HostEffect, kEffects> effects;
};

// Kinds 7 (nothing but the countdown), 46 (heals by day: at full health nothing) and 36 of
// rank 1 (drains 0), with durations that last the whole run.
struct Party {
    // host[m] and characters[m] describe the same character, one as a struct and the other as an
    // address in game memory. Values changed in one must be changed in the other, or the two
    // benchmarks no longer do the same work.
    std::array<HostCharacter, kCharacters> host;
    std::array<uint32_t, kCharacters> characters;
    uint32_t clock = 0;
    Party() {
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        for (uint32_t i = 0; i < 7; i++) {
            kit::w32(game::mem::trained_caps + 4 * i, 255);
            kit::w32(game::mem::current_caps + 4 * i, 255);
        }
        clock = kit::alloc(game::mem::world_clock::size);
        kit::w16(clock + game::mem::world_clock::step, 72);
        // This phase must match the 2 that BM_HostUpdateStatusEffects passes to host_update, where
        // 4 is the phase that stops kind 46 from healing.
        kit::w8(clock + game::mem::world_clock::phase, 2);
        kit::w32(game::mem::clock_record, clock);
        constexpr uint8_t kinds[3] = {7, 46, 36};
        for (int m = 0; m < kCharacters; m++) {
            const uint32_t c = kit::alloc(game::mem::character::size), s = kit::alloc(game::mem::stats_record::size);
            const uint32_t slots = kit::alloc(4 * ch::effect_slots);
            kit::w32(c + game::mem::character::stats, s);
            kit::w32(c + game::mem::character::effects, slots);
            kit::w32(c + game::mem::character::potions, kit::alloc(4 * ch::potion_slots));
            HostCharacter& h = host[m];
            for (uint32_t i = 0; i < 7; i++) {
                // Current equals base everywhere, so the healing test finds no gap to fill and
                // hit_points gives 30 + 30 + 30 = 90.
                h.current[i] = 30;
                h.base[i] = 30;
                kit::w8(s + game::mem::stats_record::current + i, 30);
                kit::w8(s + game::mem::stats_record::base + i, 30);
            }
            for (int j = 0; j < kEffects; j++) {
                HostEffect& e = h.effects[j];
                // At 72 ticks per update the shortest of these durations still takes about 55.9
                // million updates to reach 0. They also stay below 0xFFFFFFFF, so the subtraction
                // really runs each time.
                e = {kinds[j % 3], 1, 3, 0xF0000000u - 977u * static_cast<uint32_t>(j)};
                const uint32_t r = kit::alloc(24);
                kit::w8(r + game::mem::status_effect::id, e.kind);
                kit::w8(r + game::mem::status_effect::rank, e.rank);
                kit::w8(r + game::mem::status_effect::strength, static_cast<uint8_t>(e.strength));
                kit::w32(r + game::mem::status_effect::duration, e.duration);
                kit::w32(r + game::mem::status_effect::visual, ch::no_visual);
                kit::w32(slots + 4 * j, r);
            }
            characters[m] = c;
        }
    }
};
// Built on the first call from either benchmark, before its timed loop, and then shared. Durations
// therefore go on falling from one run to the next instead of starting afresh.
Party& party() {
    static Party p;
    return p;
}

void BM_GameUpdateStatusEffects(benchmark::State& state) {
    Party& p = party();
    recomp_context ctx{};
    ctx.gpr[reg::sp] = kit::stack_top;
    uint8_t* rdram = kit::rdram();
    for (auto _ : state) {
        for (uint32_t c : p.characters) {
            // The argument registers are loaded again for every call because the callee is free to
            // overwrite them.
            ctx.gpr[reg::a0] = c;
            ctx.gpr[reg::a1] = 0;
            ctx.gpr[reg::a2] = kSteps;
            game::UpdateStatusEffects(rdram, &ctx);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GameUpdateStatusEffects);

int32_t now(const HostCharacter& h, int i) { return h.current[i] < 0 ? 0 : h.current[i]; }
// Both sums are cut to 8 bits before the lower one is taken: three current values of 127 add up to
// 381, which becomes 125.
uint32_t hit_points(const HostCharacter& h) {
    const uint32_t sum = static_cast<uint32_t>(now(h, 3) + now(h, 5) + now(h, 6)) & 0xFF;
    const uint32_t most = static_cast<uint32_t>(h.base[3] + h.base[5] + h.base[6]) & 0xFF;
    return sum < most ? sum : most;
}

// The anchor: the same per-effect countdown, drain and healing test on host structs.
__attribute__((noinline)) void host_update(HostCharacter& h, uint8_t phase) {
    if (hit_points(h) == 0) return;
    for (HostEffect& e : h.effects) {
        if (e.duration != 0xFFFFFFFFu) {
            const uint32_t k = 72 * kSteps;
            // Stops at 0 instead of wrapping: 100 left becomes 28, and 28 left becomes 0.
            e.duration = k < e.duration ? e.duration - k : 0;
        }
        if (e.kind == 36) {
            // Half the rank, rounded down and limited to what entry 3 still holds: rank 1 drains
            // 0, rank 4 drains up to 2.
            const uint32_t drain = std::min<uint32_t>(e.rank >> 1, static_cast<uint32_t>(now(h, 3)));
            if (drain <= hit_points(h)) h.current[3] = static_cast<int8_t>(h.current[3] - drain);
        } else if (e.kind == 46 && phase != 4) {
            // The strength is a budget spent on entries 3, 5 and 6 in that order. With strength 3
            // and gaps of 2 and 5, the first gets 2, the second 1 and the third nothing.
            uint32_t n = static_cast<uint32_t>(e.strength);
            for (int i : {3, 5, 6}) {
                if (n == 0 || now(h, i) >= h.base[i]) continue;
                const uint32_t gap = static_cast<uint32_t>(h.base[i] - now(h, i));
                const uint32_t add = n < gap ? n : gap;
                h.current[i] = static_cast<int8_t>(h.current[i] + add);
                n -= add;
            }
        }
    }
}

void BM_HostUpdateStatusEffects(benchmark::State& state) {
    Party& p = party();
    for (auto _ : state) {
        for (HostCharacter& h : p.host) host_update(h, 2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostUpdateStatusEffects);

}  // namespace

int main(int argc, char** argv) {
    // The two benchmark names must stay equal to the registered function names, since the ratio is
    // looked up by them.
    return bench::run_with_ratios(argc, argv,
                                  {{"UpdateStatusEffects, 16 characters x 15 effects vs host:",
                                    "BM_GameUpdateStatusEffects", "BM_HostUpdateStatusEffects"}});
}
