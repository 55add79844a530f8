// A shot of a missile weapon (or a thrown weapon at a target out of hand reach): its own hit
// chance (range, a target that has not moved, the sky's gloom), the d100 with the critical
// rule, and on a hit the hand-weapon damage without the attacker's damage dice.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

// Additions and deductions run on an unsigned word, which may wrap below zero until the cast to
// int16_t makes it negative again. From there each factor truncates toward zero to 16 bits, so the
// order of the factors affects the result.
GAME_FUNC(ComputeMissileHitChance) {
    // The argument words are read before the first call, because calls reuse these registers.
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), bx = abi::a2(ctx) & 0xFFu, by = abi::a3(ctx) & 0xFFu;
    const uint32_t behind = abi::arg(rdram, ctx, 4);
    abi::call(CombatDistance, rdram, ctx, a, b);
    const uint32_t d = to_unsigned(abi::f0(ctx), game_float(rdram, mem::missile_threshold)) & 0xFFu;
    uint32_t base = fighter_stat(rdram, ctx, a, 0);
    base += fighter_stat(rdram, ctx, a, 2);
    base += fighter_base_stat(rdram, ctx, a, 6);
    uint32_t c = attack_skill_chance(rdram, ctx, a, base) & 0xFFFFu;
    // Distance 6 costs nothing, 7 costs 2 and 10 costs 5.
    if (d > 6) c -= d - 5;
    c -= fighter_base_stat(rdram, ctx, b, 6);
    // Twice the target's statistic 2 and its shield defence count only while it has no active slot
    // effect.
    if (abi::call(HasActiveSlotEffect, rdram, ctx, b) == 0) {
        c -= 2u * fighter_stat(rdram, ctx, b, 2);
        c -= abi::call(CombatantShieldDefence, rdram, ctx, b);
    }
    int16_t chance = static_cast<int16_t>(
        call_game(rdram, ctx, AddChanceBonuses, {a, s16_word(static_cast<int16_t>(c)), behind, 0, behind_step}));
    const bool unmoved = mem_u8(rdram, b + mem::combatant::changes) == 0;
    // Either this factor or missile_moved applies, never both; they sit at different points of the
    // truncating chain.
    if (unmoved) chance = scale_s16(chance, game_float(rdram, mem::missile_unmoved));
    if (fighter_stat(rdram, ctx, b, stamina) == 0) chance = scale_s16(chance, game_float(rdram, mem::missile_tired_target));
    const uint32_t ax = abi::call(Vec2RoundX, rdram, ctx, a) & 0xFFu, ay = abi::call(Vec2RoundY, rdram, ctx, a) & 0xFFu;
    // Measured from the target's cell to the attacker's, so it is positive when the attacker
    // stands higher: heights 5 against 2 give 3.
    const int32_t rise =
        static_cast<int32_t>(call_game(rdram, ctx, GridHeightRise, {record_of(rdram) + mem::combat_state::grid, bx, by, ax, ay}));
    const float one = game_float(rdram, mem::missile_one);
    chance = scale_s16(chance, one + game_float(rdram, mem::missile_per_height) * static_cast<float>(rise));
    if (fighter_stat(rdram, ctx, a, stamina) == 0) chance = scale_s16(chance, game_float(rdram, mem::missile_tired_attacker));
    const uint32_t sky = sky_record(rdram);
    chance = scale_s16(chance, one - game_float(rdram, mem::missile_per_gloom) * game_float(rdram, sky + mem::world_clock::intensity));
    if (mem_u8(rdram, sky + mem::world_clock::phase) == sky_special) chance = scale_s16(chance, game_float(rdram, mem::missile_sky_special));
    if (!unmoved) chance = scale_s16(chance, game_float(rdram, mem::missile_moved));
    chance = static_cast<int16_t>(abi::call(ApplySkyFitFactor, rdram, ctx, a, s16_word(chance)));
    chance = static_cast<int16_t>(abi::call(ApplyStanceFactor, rdram, ctx, a, s16_word(chance)));
    // The floor comes after all factors, so even a negative chance ends at chance_floor; no upper
    // limit is applied here.
    abi::ret(ctx, s16_word(chance < static_cast<int16_t>(chance_floor) ? static_cast<int16_t>(chance_floor) : chance));
}

GAME_FUNC(ResolveMissileAttack) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    const AttackRoll r = roll_attack(rdram, ctx, a, b, ComputeMissileHitChance);
    // A roll equal to the chance misses: against 40, 39 hits and 40 does not. A miss still
    // teaches, at half the value rounded down, so 25 becomes 12.
    if (r.effective >= r.chance) {
        abi::call(MaybeImproveSkill, rdram, ctx, a, r.learning >> 1, r.skill);
        abi::call(ShowMissileNoDamageMessages, rdram, ctx, a, b);
        abi::ret(ctx, 0);
        return;
    }
    const int16_t dmg = static_cast<int16_t>(
        call_game(rdram, ctx, ComputeWeaponDamage, {a, s16_word(r.chance), s16_word(r.effective), b, 0, 0}));
    announce_hit(rdram, ctx, a, b, r.critical);
    // A hit that does no damage shows the same messages as a miss and also returns 0, but earns
    // the full learning value below.
    if (dmg != 0)
        abi::call(ShowDamageMessage, rdram, ctx, a, b, s16_word(dmg));
    else
        abi::call(ShowMissileNoDamageMessages, rdram, ctx, a, b);
    abi::call(MaybeImproveSkill, rdram, ctx, a, r.learning, r.skill);
    // Set last, since the calls above leave their own results in v0.
    abi::ret(ctx, s16_word(dmg));
}

}  // namespace game
