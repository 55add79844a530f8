// One blow of a combatant's weapon: the hit chance, the percentile roll with its critical band,
// the damage (dice, success level, protection, the damage kind's factors, the spell the weapon
// carries), the messages, and the chance that the weapon's skill improves by use. Chances and
// damage are signed 16-bit; every float product is truncated toward zero.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// The hand item (second of the two equipment pointers), 0 for none.
uint32_t hand_item_of(uint8_t* rdram, uint32_t c) {
    // The character holds one pointer to an equipment pair, and that pointer may be null, so it is
    // tested before the second word is read. A caller gets 0 both for no pair and for an empty
    // second place.
    const uint32_t hands = mem_u32(rdram, character_of(rdram, c) + mem::character::armour);
    return hands == 0 ? 0u : mem_u32(rdram, hands + mem::armour_pair::shield);
}

}  // namespace

// Like fighter_base_stat below, this runs a game function through ctx, so a GAME_FUNC must copy
// its own arguments out of ctx before calling it.
uint32_t combat::fighter_stat(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t i) {
    return abi::call(GetStat, rdram, ctx, stats_of(rdram, c), i);
}
uint32_t combat::fighter_base_stat(uint8_t* rdram, recomp_context* ctx, uint32_t c, uint32_t i) {
    return abi::call(GetBaseStat, rdram, ctx, stats_of(rdram, c), i);
}

// Shared by the hand-weapon and missile attacks: the weapon's skill, hit bonus and skill 10
// with the three statistics the caller adds.
uint32_t combat::attack_skill_chance(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t base) {
    // With weapon skill level 5, hit bonus 10, skill 10 at level 3 and a base of 60, the sum is 30
    // + 10 + 6 + 60 = 106. The weapon's bytes are read without a test here; ResolveWeaponAttack
    // turns away a combatant without a weapon before this is reached.
    const uint32_t skills = fighter_skills(rdram, a);
    const uint32_t weapon_level = abi::call(GetSkillLevelB, rdram, ctx, skills, weapon_byte(rdram, a, mem::weapon_record::skill));
    const uint32_t defence = abi::call(GetSkillLevel, rdram, ctx, skills, defence_skill);
    return 6u * weapon_level + weapon_byte(rdram, a, mem::weapon_record::hit_bonus) + 2u * defence + base;
}

// The chance function is a parameter, so different kinds of attack share the same roll. Whether
// the blow hits is left to the caller, which compares effective with chance. The first d100 is
// drawn before CriticalRoll may draw its own, and swapping them would change which draw decides
// what.
AttackRoll combat::roll_attack(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b, GameFunction chance_of) {
    AttackRoll r{};
    const uint32_t bx = abi::call(Vec2RoundX, rdram, ctx, b) & 0xFFu, by = abi::call(Vec2RoundY, rdram, ctx, b) & 0xFFu;
    r.skill = weapon_byte(rdram, a, mem::weapon_record::skill);
    r.behind = abi::call(IsAttackFromBehind, rdram, ctx, a, b);
    r.chance = static_cast<int16_t>(call_game(rdram, ctx, chance_of, {a, b, bx, by, r.behind}));
    const int16_t roll = static_cast<int16_t>(abi::call(RollDice, rdram, ctx, 1, 100));
    r.effective = static_cast<int16_t>(
        abi::call(CriticalRoll, rdram, ctx, a, s16_word(roll), s16_word(r.chance), critical_skill));
    // CriticalRoll returns the roll unchanged or takes at least 1 off it, so a difference alone
    // proves a critical.
    r.critical = r.effective != roll;
    // The learning value comes from the skill's level before the blow is settled; the caller
    // passes it on to MaybeImproveSkill afterwards.
    r.learning = learning_value(abi::call(GetSkillLevelB, rdram, ctx, fighter_skills(rdram, a), r.skill) & 0xFFu);
    return r;
}

void combat::announce_hit(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b, bool critical) {
    format_combat_text(rdram, ctx, critical ? text_critical : text_attack, fighter_name(rdram, a), fighter_name(rdram, b));
    show_message_buffer(rdram, ctx);
}

// Works from a sum to factors: the attacker's skills and statistics, less the target's defence,
// then bonuses, tiredness, height, sky and stance, with the floor last. The factors cut to a whole
// number as they go, so changing their order can change the result.
GAME_FUNC(ComputeHitChance) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), x = abi::a2(ctx) & 0xFFu, y = abi::a3(ctx) & 0xFFu;
    const uint32_t behind = abi::arg(rdram, ctx, 4);
    uint32_t base = fighter_stat(rdram, ctx, a, 3);
    base += fighter_stat(rdram, ctx, a, 4);
    base += fighter_base_stat(rdram, ctx, a, 6);
    const uint32_t raw = attack_skill_chance(rdram, ctx, a, base);
    // A target with an active slot effect cannot dodge or use its shield: both values stay 0. Its
    // statistic 6 is still taken off below.
    uint32_t s2 = 0, def = 0;
    if (abi::call(HasActiveSlotEffect, rdram, ctx, b) == 0) {
        s2 = fighter_stat(rdram, ctx, b, 2);
        def = abi::call(CombatantShieldDefence, rdram, ctx, b);
    }
    // The subtraction may wrap below zero on unsigned words, and the cast to 16 bits gives the
    // negative value back. For raw 40, s2 20, statistic 6 of 10 and def 15, the word is
    // 0xFFFFFFE7, which reads as -25.
    const uint32_t lowered = raw - 2u * s2 - fighter_base_stat(rdram, ctx, b, 6) - def;
    int16_t chance = static_cast<int16_t>(
        call_game(rdram, ctx, AddChanceBonuses, {a, s16_word(static_cast<int16_t>(lowered)), behind, 1, behind_step}));
    if (fighter_stat(rdram, ctx, b, stamina) == 0) chance = scale_s16(chance, game_float(rdram, mem::hit_tired_target));
    const uint32_t ax = abi::call(Vec2RoundX, rdram, ctx, a) & 0xFFu, ay = abi::call(Vec2RoundY, rdram, ctx, a) & 0xFFu;
    // The rise is measured from the target's cell to the attacker's, in that argument order;
    // swapping the two cells would swap the start and end of the climb.
    const int32_t rise = static_cast<int32_t>(call_game(rdram, ctx, GridHeightRise, {record_of(rdram) + mem::combat_state::grid, x, y, ax, ay}));
    const float f = static_cast<float>(chance);
    // The height adds a share of the chance itself. If the factor were 0.05, a rise of 2 would
    // turn 50 into 0.05 * 2 * 50 + 50 = 55. A rise of 0 leaves the chance as it was.
    chance = static_cast<int16_t>(recomp::trunc_w_s(game_float(rdram, mem::hit_per_height) * static_cast<float>(rise) * f + f));
    if (fighter_stat(rdram, ctx, a, stamina) == 0) chance = scale_s16(chance, game_float(rdram, mem::hit_tired_attacker));
    if (mem_u8(rdram, sky_record(rdram) + mem::world_clock::phase) == sky_special)
        chance = scale_s16(chance, game_float(rdram, mem::hit_sky_special));
    chance = static_cast<int16_t>(abi::call(ApplySkyFitFactor, rdram, ctx, a, s16_word(chance)));
    chance = static_cast<int16_t>(abi::call(ApplyStanceFactor, rdram, ctx, a, s16_word(chance)));
    // Only a lower bound is set. A chance of 101 or more beats even a roll of 100, while at
    // exactly 100 a plain roll of 100 still misses.
    abi::ret(ctx, s16_word(chance < static_cast<int16_t>(chance_floor) ? static_cast<int16_t>(chance_floor) : chance));
}

// A roll inside the band (the smaller of chance x F5 and the skill's level) is lowered by a
// second d100: always below the first, the attack then counts as critical.
GAME_FUNC(CriticalRoll) {
    const uint32_t a = abi::a0(ctx);
    const int16_t roll = static_cast<int16_t>(abi::a1(ctx)), chance = static_cast<int16_t>(abi::a2(ctx));
    const uint32_t skill = abi::a3(ctx) & 0xFFu;
    // If the factor were 0.1, chance 60 would give 6; with skill level 4 the band is 4. A roll of
    // 4 is inside, a roll of 5 is not. At level 0 the band is at most 0, and no d100 roll falls in
    // it.
    const float scaled = static_cast<float>(chance) * game_float(rdram, mem::critical_band);
    const float level = static_cast<float>(abi::call(GetSkillLevel, rdram, ctx, fighter_skills(rdram, a), skill));
    const float band = scaled < level ? scaled : level;
    int16_t result = roll;
    // The result may be negative: roll 4 less a second die of 30 gives -26. Callers must keep it
    // signed, since it is compared with the chance and widens the damage margin.
    if (band >= static_cast<float>(roll))
        result = static_cast<int16_t>(static_cast<uint32_t>(roll) - abi::call(RollDice, rdram, ctx, 1, 100));
    abi::ret(ctx, s16_word(result));
}

// The scaled value is a percentage tested against a d100, and success raises the skill by 1. At 0
// it cannot succeed, because the die shows at least 1, but the die is still drawn.
GAME_FUNC(MaybeImproveSkill) {
    const uint32_t a = abi::a0(ctx), value = abi::a1(ctx) & 0xFFu, skill = abi::a2(ctx) & 0xFFu;
    const float scaled = static_cast<float>(value) * game_float(rdram, mem::learning_scale);
    const uint32_t p = to_unsigned(scaled, game_float(rdram, mem::learning_threshold)) & 0xFFu;
    if (p >= (abi::call(RollDice, rdram, ctx, 1, 100) & 0xFFFFu))
        abi::call(ChangeSkillB, rdram, ctx, fighter_skills(rdram, a), skill, 1);
}

// Counts the thresholds that statistic 4 exceeds, stopping at the first it does not. With
// thresholds 10, 20, 30 a statistic of 20 gives 1, as equality does not pass. The index is checked
// before the table is read.
GAME_FUNC(DamageDiceClass) {
    const uint32_t s = abi::call(GetStat, rdram, ctx, stats_of(rdram, abi::a0(ctx)), 4);
    uint32_t i = 0;
    while (i < dice_threshold_count && mem_u8(rdram, mem::dice_thresholds + i) < s) i++;
    abi::ret(ctx, i);
}

// Adds up dice, success level and statistic 6, takes off protection, then applies the damage kind
// and adds the spell's damage.
GAME_FUNC(ComputeWeaponDamage) {
    const uint32_t a = abi::a0(ctx), chance = abi::a1(ctx), eff = abi::a2(ctx), b = abi::a3(ctx);
    const uint32_t mult = abi::arg(rdram, ctx, 4), behind = abi::arg(rdram, ctx, 5);
    // Chance 60 against an effective roll of 25 gives a margin of 35; a critical lowered to -26
    // gives 86. A critical therefore acts on damage through GetSuccessLevel and not through a
    // separate multiplier.
    const uint32_t margin = static_cast<uint32_t>(int32_t{static_cast<int16_t>(chance - eff)});
    // This is the number of six-sided dice: with mult 1, class 2 and a weapon byte of 3, five are
    // rolled, for 5 to 30.
    const uint32_t dice = (mult * abi::call(DamageDiceClass, rdram, ctx, a) + weapon_byte(rdram, a, mem::weapon_record::dice)) & 0xFFu;
    const uint32_t roll = abi::call(RollDice, rdram, ctx, dice, 6);
    const uint32_t level = abi::call(GetSuccessLevel, rdram, ctx, margin);
    uint32_t dmg = fighter_base_stat(rdram, ctx, a, 6) + level + roll;
    dmg -= abi::call(CombatantProtection, rdram, ctx, b, behind);
    // The flag is used as a number, so it must be 0 or 1 for the bonus to be twice the skill's
    // level.
    dmg += 2u * behind * abi::call(GetSkillLevel, rdram, ctx, fighter_skills(rdram, a), from_behind_bonus_skill);
    int16_t d = static_cast<int16_t>(dmg);
    // Protection alone cannot stop a hit: 15 points against 20 protection give -5, raised to 1.
    // This must come before the damage kind, whose zero factor may still bring the result to 0.
    if (d < 1) d = 1;
    d = static_cast<int16_t>(abi::call(ApplyDamageKind, rdram, ctx, 0, b, s16_word(d), weapon_byte(rdram, a, mem::weapon_record::damage_kind)));
    if (d < 0) d = 0;
    // The spell is cast even when the weapon's own damage came to 0, and its damage is added after
    // protection and the damage kind, so neither reduces it here.
    const uint32_t spell = abi::call(CastWeaponSpell, rdram, ctx, a, b);
    abi::ret(ctx, (static_cast<uint32_t>(d) + spell) & 0xFFFFu);
}

// Armour, the character's own protection, skill 10 and potion effects are summed; the hand item is
// left to CombatantProtection.
GAME_FUNC(CombatantArmourBase) {
    const uint32_t c = abi::a0(ctx), ch = character_of(rdram, c);
    uint32_t penalty = 0, bonus = 0;
    const uint32_t effects = mem_u32(rdram, ch + mem::character::potions);
    for (uint32_t i = 0; i < effect_entry_count && effects != 0; i++) {
        const uint32_t e = mem_u32(rdram, effects + 4 * i);
        if (e == 0) continue;
        const uint32_t kind = mem_u8(rdram, e + mem::potion_effect::kind);
        // Several entries of kind 3 add up on eight bits, so 200 and 100 leave 44. Kind 15 sets a
        // flat 15, and a second such entry adds nothing.
        if (kind == 3) penalty = (penalty + mem_u8(rdram, e + mem::potion_effect::byte)) & 0xFFu;
        if (kind == 15) bonus = 15;
    }
    const uint32_t hands = mem_u32(rdram, ch + mem::character::armour);
    const uint32_t body = hands == 0 ? 0u : mem_u32(rdram, hands + mem::armour_pair::armour);
    const uint32_t body_protection = body == 0 ? 0u : mem_u8(rdram, body + mem::armour_record::protection);
    const uint32_t level = abi::call(GetSkillLevel, rdram, ctx, fighter_skills(rdram, c), defence_skill);
    const uint32_t s10 = call_game(rdram, ctx, DivideRoundClamp, {level & 0xFFu, 5, 0, 0, 0}) & 0xFFu;
    const uint32_t xp = mem_u32(rdram, ch + mem::character::experience);
    const uint32_t own = xp == 0 ? 0u : mem_u8(rdram, xp + mem::experience_record::protection);
    // Signed, so that a large penalty gives 0 instead of wrapping: 3 + 5 + 2 - 14 is -4, returned
    // as 0.
    const int32_t total = static_cast<int32_t>(own + body_protection + s10 + bonus) - static_cast<int32_t>(penalty);
    abi::ret(ctx, total > 0 ? static_cast<uint32_t>(total) & 0xFFu : 0u);
}

// An attack from behind gets past the hand item.
GAME_FUNC(CombatantProtection) {
    const uint32_t c = abi::a0(ctx), behind = abi::a1(ctx);
    uint32_t base = abi::call(CombatantArmourBase, rdram, ctx, c) & 0xFFu;
    const uint32_t hand = hand_item_of(rdram, c);
    if (hand != 0 && behind == 0) base = (base + mem_u8(rdram, hand + mem::armour_record::protection)) & 0xFFu;
    abi::ret(ctx, base);
}

// This lowers the chance to be hit, while the same item's protection byte in CombatantProtection
// lowers the damage. Shield skill 4, shield value 5 and skill 10 at level 3 give 23; without a
// hand item only the 3 remains.
GAME_FUNC(CombatantShieldDefence) {
    const uint32_t c = abi::a0(ctx), skills = fighter_skills(rdram, c);
    const uint32_t hand = hand_item_of(rdram, c);
    const uint32_t shield = abi::call(GetSkillLevelC, rdram, ctx, skills);
    const uint32_t defence = hand == 0 ? 0u : mem_u8(rdram, hand + mem::armour_record::shield_value);
    const uint32_t level = abi::call(GetSkillLevel, rdram, ctx, skills, defence_skill);
    abi::ret(ctx, (shield * defence + level) & 0xFFu);
}

GAME_FUNC(HasActiveSlotEffect) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t table = mem_u32(rdram, character_of(rdram, c) + mem::character::effects);
    uint32_t active = 0;
    // The search ends at the first active entry, and a character without a table answers 0.
    for (uint32_t i = 0; i < slot_entry_count && table != 0 && active == 0; i++) {
        const uint32_t e = mem_u32(rdram, table + 4 * i);
        if (e != 0 && abi::call_at(rdram, ctx, fn::IsActiveEffectIndex, {c, mem_u8(rdram, e + mem::status_effect::id)}) != 0) active = 1;
    }
    abi::ret(ctx, active);
}

// A non-zero factor never cuts a hit to nothing; a zero factor does. A factor above the
// weakness threshold tells a game-steered target that it is weak against this kind.
GAME_FUNC(ApplyDamageKind) {
    // The first argument is not read; ComputeWeaponDamage passes 0 there.
    const uint32_t t = abi::a1(ctx), dmg = abi::a2(ctx), kind = abi::a3(ctx) & 0xFFu;
    abi::ret(ctx, s16_word(apply_factor(rdram, ctx, DamageKindFactor, t, kind, static_cast<int16_t>(dmg), mem::weakness_threshold)));
}

// The spell a weapon carries is cast with it on every hit it reaches; the spell code's answers
// for an effect without damage count as no damage here.
GAME_FUNC(CastWeaponSpell) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    const uint32_t weapon = weapon_of(rdram, a);
    const uint32_t carried = weapon == 0 ? 0u : mem_u32(rdram, weapon + mem::item_record::effect);
    if (carried == 0) {
        abi::ret(ctx, 0);
        return;
    }
    StackFrame locals(ctx, 0x10 + mem::spell_record::size + 4);
    const uint32_t spell = locals.base() + 0x10;
    // The carried effect's id is an index into the number table, and the byte found there, joined
    // with the type bits, makes the spell's id.
    const uint32_t id = spell_type | mem_u8(rdram, mem::spell_numbers + mem_u8(rdram, carried + mem::status_effect::id));
    abi::call(InitSpell, rdram, ctx, spell, id, mem_u8(rdram, carried + mem::status_effect::rank));
    uint32_t r = 0;
    if (abi::call(SpellCanTarget, rdram, ctx, a, b, spell) != 0) {
        r = abi::call_at(rdram, ctx, fn::CastSpell, {a, b, spell, 1}) & 0xFFFFu;
        if (r >= cast_no_damage_first) r = 0;
    }
    // Runs whether or not the spell was cast, because InitSpell has already filled the record, and
    // it must come before the frame holding that record goes.
    abi::call(FreeItemBuffers, rdram, ctx, spell);
    abi::ret(ctx, r);
}

GAME_FUNC(ResolveWeaponAttack) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx);
    if (weapon_of(rdram, a) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const AttackRoll r = roll_attack(rdram, ctx, a, b, ComputeHitChance);
    // A tie misses: against chance 40, 39 hits and 40 does not. A miss still teaches, at half the
    // value rounded down, so 7 counts as 3.
    if (r.effective >= r.chance) {
        abi::call(MaybeImproveSkill, rdram, ctx, a, r.learning / 2, r.skill);
        abi::call(ShowWeaponNoDamageMessages, rdram, ctx, a, b);
        abi::ret(ctx, 0);
        return;
    }
    // The damage is worked out before the skill can improve, so a level gained by this blow does
    // not affect it. The carried spell is also cast in here, ahead of the hit message.
    const uint32_t dmg =
        call_game(rdram, ctx, ComputeWeaponDamage, {a, s16_word(r.chance), s16_word(r.effective), b, 1, r.behind}) & 0xFFFFu;
    abi::call(MaybeImproveSkill, rdram, ctx, a, r.learning, r.skill);
    announce_hit(rdram, ctx, a, b, r.critical);
    if (dmg != 0)
        abi::call(ShowDamageMessage, rdram, ctx, a, b, dmg);
    else
        abi::call(ShowWeaponNoDamageMessages, rdram, ctx, a, b);
    // A hit for no damage returns 0, just as a miss or a missing weapon does, so the caller cannot
    // tell them apart by the result.
    abi::ret(ctx, dmg);
}

}  // namespace game
