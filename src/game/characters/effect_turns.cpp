// The update every character gets once per combat turn and whenever game time passes outside
// a fight: potion and status effects count down, expired ones end, and the kinds that act
// every turn deal their damage, drain and healing, shown over the combatant in a fight.
#include <algorithm>

#include "characters/local.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace characters;

GAME_FUNC(TickEffects) {
    const uint32_t c = abi::a0(ctx), k = abi::a1(ctx), elapsed = abi::a2(ctx);
    // Every character runs this every turn: the death test and the countdown are made in
    // place, as IsDead and TickStatusEffect make them.
    if (is_dead_now(rdram, c)) return abi::ret(ctx, 0);
    const uint32_t rate = k != 0 ? 0 : mem_u16(rdram, the_clock(rdram) + mem::world_clock::step);
    uint32_t dealt = 0, healing = 0;
    for (uint32_t j = 0; j < effect_slots; j++) {
        const uint32_t e = effect_at(rdram, c, j);
        if (e == 0) continue;
        if (tick_status(rdram, e, rate, elapsed) == 1) {
            abi::call(func_800724B8, rdram, ctx, c, j, k);
            continue;
        }
        const uint32_t s = stats_of(rdram, c);
        uint32_t damage = 0;
        switch (mem_u8(rdram, e + mem::status_effect::id)) {
        case 0:
        case 24:
            damage = abi::call(RollDice, rdram, ctx, 1, 6) & 0xFFFFu;
            break;
        case 36: {
            // Poison lowers Endurance directly, never through TakeDamage.
            // Read in place as GetStat and GetHP read them: every character, every turn.
            const uint32_t drain = std::min<uint32_t>(mem_u8(rdram, e + mem::status_effect::rank) >> 1,
                                                      static_cast<uint32_t>(current_value(rdram, s, endurance)));
            if (drain <= hit_points(rdram, c)) {
                if (drain != 0) add_delta(rdram, ctx, s, endurance, 0u - drain);
                dealt += drain;
            }
            break;
        }
        case 46:
            if (mem_u8(rdram, the_clock(rdram) + mem::world_clock::phase) != night) {
                const uint32_t amount = static_cast<uint32_t>(static_cast<int32_t>(mem_s8(rdram, e + mem::status_effect::strength)));
                abi::call(HealHitPoints, rdram, ctx, c, amount & 0xFFFFu);
                healing += amount;
            }
            break;
        case 57: {
            const int32_t roll = static_cast<int32_t>(abi::call(RollDice, rdram, ctx, 1, 100) & 0xFFFFu);
            const int32_t twice = 2 * stat(rdram, ctx, s, strength);
            if (roll < twice) {
                abi::call(GetSuccessLevel, rdram, ctx, static_cast<uint32_t>(twice - roll) & 0xFFFFu);
                abi::call(func_800724B8, rdram, ctx, c, j, k);
                continue;
            }
            damage = abi::call(RollDice, rdram, ctx, 2, 6) & 0xFFFFu;
            break;
        }
        default: break;
        }
        // A roll above the hit points left deals nothing.
        if (damage != 0 && damage <= abi::call(GetHP, rdram, ctx, c)) {
            abi::call(TakeDamage, rdram, ctx, c, damage, k);
            dealt += damage;
        }
    }
    if (healing != 0) abi::call(ShowHitPointChange, rdram, ctx, c, 0, healing & 0xFFFFu, k);
    abi::ret(ctx, dealt);
}

GAME_FUNC(UpdateStatusEffects) {
    const uint32_t c = abi::a0(ctx), k = abi::a1(ctx), elapsed = abi::a2(ctx);
    abi::call(TickPotionEffects, rdram, ctx, c, k == 0 ? 1 : 0, elapsed);
    const uint32_t d = abi::call(TickEffects, rdram, ctx, c, k, elapsed);
    abi::call(ShowHitPointChange, rdram, ctx, c, d & 0xFFFFu, 0, k);
}

GAME_FUNC(ShowHitPointChange) {
    const uint32_t c = abi::a0(ctx), damage = abi::a1(ctx) & 0xFFFFu, healing = abi::a2(ctx) & 0xFFFFu;
    const uint32_t k = abi::a3(ctx);
    if (k == 0) return;
    const uint32_t slot = mem_u8(rdram, k + mem::combatant::actor_slot), actor = mem_u32(rdram, mem::combat_actor_table + 4 * slot);
    if (actor == 0) return;
    abi::call_at(rdram, ctx, fn::ShowDamageNumbers, {actor, damage, healing});
    if (abi::call(IsDead, rdram, ctx, c) == 0) return;
    abi::call_at(rdram, ctx, fn::CombatantFalls, {k});
    abi::call_at(rdram, ctx, fn::RemoveFallenActor, {actor, slot, k});
}

}  // namespace game
