// ComputeCombatantReach of the weapon map and the spell map for one of 18 combatants (nine a
// side) on a 32 x 32 arena with a wall of blocked cells across it, so half the targets are
// decided by the line of fire: the missile attack tests, for every other combatant, side,
// distance, the enemies in reach, the grid line and, when that is blocked, the sight line past
// every figure; the spell tests the area, the grid line and the same sight line from the eye.
// Against plain host code doing the same pair tests on host arrays (grid line walks and
// point-to-line distances). Also SyncCombatantFromActor with a figure that moved, which
// rebuilds both maps. The character code's sources and checks, the ray cast (no hit) and the
// figure heights are stand-ins in their places. The ratio is printed at the end; the goal is
// 3x.
#include <benchmark/benchmark.h>

#include "memory/prelude.h"
#include "combat/combat.h"
#include "ratio_reporter.h"
#include "reach_arena.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace {

using namespace reach_arena;

Fight& fight() {
    static Fight* f = plant_fight();
    return *f;
}

void BM_ComputeBothReachMaps(benchmark::State& state) {
    Fight& f = fight();
    uint8_t* rdram = mem();
    const uint32_t weapon = f.record + game::mem::combat_state::weapon_reach, spell = f.record + game::mem::combat_state::spell_reach;
    game::abi::call(game::ComputeCombatantReach, rdram, &f.ctx, weapon, f.me);
    game::abi::call(game::ComputeCombatantReach, rdram, &f.ctx, spell, f.me);
    if (recomp::mem_u8(rdram, weapon + game::mem::reach_map::count) == 0 || recomp::mem_u8(rdram, spell + game::mem::reach_map::count) == 0)
        state.SkipWithError("no candidates");
    for (auto _ : state) {
        game::abi::call(game::ComputeCombatantReach, rdram, &f.ctx, weapon, f.me);
        game::abi::call(game::ComputeCombatantReach, rdram, &f.ctx, spell, f.me);
    }
}
BENCHMARK(BM_ComputeBothReachMaps);

// A figure that moved half a cell and back: each call rebuilds both maps.
void BM_SyncCombatantFromActor(benchmark::State& state) {
    Fight& f = fight();
    uint8_t* rdram = mem();
    const uint32_t actor = kit::r32(game::mem::combat_actor_table);
    float x = fighter_x(0);
    for (auto _ : state) {
        x = x == fighter_x(0) ? fighter_x(0) + 0.5f : fighter_x(0);
        recomp::store_f32(rdram, actor + game::mem::actor::position, x);
        recomp::mem_u8(rdram, f.me + game::mem::combatant::changes) = 0;
        game::abi::call(game::SyncCombatantFromActor, rdram, &f.ctx, f.me);
    }
}
BENCHMARK(BM_SyncCombatantFromActor);

// The same pair tests on host arrays, for the weapon and the spell map.
void BM_HostPairTests(benchmark::State& state) {
    Host h;
    h.place();
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.x.data());
        const uint32_t n = h.reach(0, false) + h.reach(0, true);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostPairTests);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"ComputeCombatantReach x2 vs host pair tests:", "BM_ComputeBothReachMaps", "BM_HostPairTests", 3},
                                   {"SyncCombatantFromActor vs host pair tests:", "BM_SyncCombatantFromActor", "BM_HostPairTests"}});
}
