// BuildTurnOrder for 18 fighters of speed class 3 (54 entries, three groups of 18 drawn on
// the game's generator) and the list's release, against plain host code doing the same job:
// the fighters grouped by speed class and each group put in random order by std::shuffle,
// driven by the same generator. The character code's IsDead (in its place) and the speed class
// are stand-ins written from their rules. The ratio is printed at the end; the goal is 4x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>

#include "memory/prelude.h"
#include "combat/combat.h"
#include "console_context.h"
#include "heap/heap.h"
#include "host_turns.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recomp/memory.h"
#include "recomp/sections.h"
#include "recorder.h"
#include "world/world.h"
#include "memory/memory.h"

namespace {

namespace cb = game::combat;

constexpr uint32_t kHeap = 0x80300000, kHeapSize = 0x100000;
constexpr uint32_t kFighters = 18;
constexpr uint8_t kQuick = 40;  // base statistic 2 of speed class 3
constexpr uint32_t kSeed = 84;
constexpr uint32_t kIsDead = 0x8006EA54, kSpeedClass = 0x8005F4D0;

uint8_t* mem() { return kit::rdram(); }

// IsDead: a statistics record and no hit points; these fighters all live.
void is_dead(uint8_t*, recomp_context* ctx) { recomp::set_gpr32(ctx, reg::v0, 0); }

// CombatantSpeedClass from base statistic 2 and the alternate-round flag.
using combattest::host_speed_class;
void combatant_speed_class(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t c = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint32_t stats = recomp::mem_u32(rdram, recomp::mem_u32(rdram, c + game::mem::combatant::character) + game::mem::character::stats);
    const uint32_t record = recomp::mem_u32(rdram, game::mem::combat_record);
    recomp::set_gpr32(ctx, reg::v0,
                      host_speed_class(recomp::mem_u8(rdram, stats + 0x0E + 2),
                                  recomp::mem_u32(rdram, record + game::mem::combat_state::turns + game::mem::turn_order::alternate) != 0));
}

struct Fight {
    recomp_context ctx;
    kit::Doubles doubles;
    uint32_t record = 0;
};

Fight& fight() {
    static Fight* f = [] {
        auto* s = new Fight;
        kit::reset();
        kit::install_throwing_crash_check();
        kit::load_game_functions();
        s->ctx = bench::console_context();
        uint8_t* rdram = mem();
        game::abi::call(game::HeapInit, rdram, &s->ctx, kHeap, kHeapSize);
        s->doubles.at(kIsDead, is_dead);
        s->doubles.at(kSpeedClass, combatant_speed_class);
        s->record = kit::alloc(game::mem::combat_state::size);
        kit::w32(game::mem::combat_record, s->record);
        kit::w8(s->record + game::mem::combat_state::slot_count, kFighters);
        kit::w8(s->record + game::mem::combat_state::party_slots, 4);
        for (uint32_t i = 0; i < kFighters; i++) {
            const uint32_t c = kit::alloc(game::mem::combatant::size), ch = kit::alloc(72), stats = kit::alloc(28);
            kit::w8(stats + 0x0E + 2, kQuick);
            kit::w32(ch + game::mem::character::stats, stats);
            kit::w32(c + game::mem::combatant::character, ch);
            kit::w16(c + game::mem::combatant::flags, game::mem::combatant::flag_in_fight);
            kit::w32(s->record + game::mem::combat_state::combatants + 4 * i, c);
        }
        kit::w32(game::mem::random_state, kSeed);
        return s;
    }();
    return *f;
}

void BM_BuildTurnOrder(benchmark::State& state) {
    Fight& f = fight();
    uint8_t* rdram = mem();
    const uint32_t turns = f.record + game::mem::combat_state::turns;
    game::abi::call(game::BuildTurnOrder, rdram, &f.ctx, turns);
    if (recomp::mem_u8(rdram, turns + game::mem::turn_order::count) != 3 * kFighters) state.SkipWithError("not 54 entries");
    game::abi::call(game::FreeTurnList, rdram, &f.ctx, turns);
    for (auto _ : state) {
        game::abi::call(game::BuildTurnOrder, rdram, &f.ctx, turns);
        game::abi::call(game::FreeTurnList, rdram, &f.ctx, turns);
    }
}
BENCHMARK(BM_BuildTurnOrder);

// The same job on the host: each fighter's class from its base statistic, the slots grouped
// (third, second, first actions), each group shuffled on the game's generator.
void BM_HostGroupAndShuffle(benchmark::State& state) {
    std::array<uint8_t, kFighters> base;
    base.fill(kQuick);
    combattest::HostLcg lcg{kSeed};
    std::array<uint8_t, 4 * kFighters> list;
    for (auto _ : state) {
        benchmark::DoNotOptimize(base.data());
        std::array<std::array<uint8_t, kFighters>, 4> groups;
        std::array<uint32_t, 4> counts{};
        for (uint32_t i = 0; i < kFighters; i++) {
            const uint32_t k = host_speed_class(base[i], false);
            if (k == 0) continue;
            for (uint32_t g = 4 - k; g < 4; g++) groups[g][counts[g]++] = static_cast<uint8_t>(i);
        }
        uint32_t p = 0;
        for (uint32_t g = 0; g < 4; g++) {
            std::copy(groups[g].begin(), groups[g].begin() + counts[g], list.begin() + p);
            std::shuffle(list.begin() + p, list.begin() + p + counts[g], lcg);
            p += counts[g];
        }
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostGroupAndShuffle);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv, {{"BuildTurnOrder (54 entries) vs host shuffle:", "BM_BuildTurnOrder", "BM_HostGroupAndShuffle", 4}});
}
