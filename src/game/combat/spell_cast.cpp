// A spell cast on a target: whether the spell may be used here, the start of the readied action
// (component, cost and the cast roll for a spell; a charge for an item), the target's
// resistance, the spell's effect and its damage dice. The cast's success level travels in the
// caster's mem::character::pending_level into the power of the spell; 0xFE there means nothing
// is pending, 0xFF a failed cast.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

uint32_t caster_character(uint8_t* rdram, uint32_t c) { return character_of(rdram, c); }

// The rank a cast works with: the entry's own as it is, else what the character makes of it.
uint32_t cast_rank(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t spell, uint32_t as_is) {
    // A non-zero as_is takes the rank byte straight from the spell record and bypasses
    // GetEffectiveRank.
    if (as_is != 0) return mem_u8(rdram, spell + mem::spell_record::rank);
    return abi::call(GetEffectiveRank, rdram, ctx, caster_character(rdram, a), spell) & 0xFFu;
}

// Drops the pending level, the spell source and the reach map together, so that no part of an
// abandoned cast is left for the next one. The readied flag needs no clearing on these paths,
// because BeginReadiedAction sets it only once the start has succeeded.
void forget_readied_action(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    const uint32_t ch = caster_character(rdram, c);
    mem_u8(rdram, ch + mem::character::pending_level) = level_none;
    mem_u8(rdram, ch + mem::character::spell_source) = 0;
    abi::call(ClearReachMap, rdram, ctx, record_of(rdram) + mem::combat_state::spell_reach);
}

}  // namespace

// Runs the cast in stages, each of which can end it with its own result code; if none does, the
// damage is returned in the low 16 bits. The as_is argument also serves as the quiet flag of
// CheckSpellUsable and the skip flag of BeginReadiedAction, so such a cast suppresses the
// not-in-combat text and takes no component, cost or charge.
GAME_FUNC(CastSpell) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), spell = abi::a2(ctx), as_is = abi::a3(ctx);
    if (abi::call(CheckSpellUsable, rdram, ctx, a, b, spell, as_is) == 0) {
        abi::ret(ctx, cast_not_cast);
        return;
    }
    // Worked out before the action begins, because ResolveCastRoll may raise the rank stored in
    // the spell. The effect of this cast therefore uses the rank from before that gain.
    const uint32_t rank = cast_rank(rdram, ctx, a, spell, as_is);
    if (abi::call(BeginReadiedAction, rdram, ctx, a, b, spell, as_is) == 0) {
        abi::ret(ctx, cast_not_cast);
        return;
    }
    uint32_t power;
    {
        StackFrame locals(ctx, 0x18);
        const uint32_t at = locals.base() + 0x10;
        // The resistance roll receives the address of this copy and may lower it. The caster's
        // pending_level keeps its full value, which matters because a later cast in the same turn
        // starts from it again.
        mem_u8(rdram, at) = mem_u8(rdram, caster_character(rdram, a) + mem::character::pending_level);
        const uint32_t takes = abi::call(RollSpellResistance, rdram, ctx, a, spell, b, at);
        // Read back while the stack frame still exists, and before the result is tested.
        power = mem_u8(rdram, at);
        if (takes == 0) {
            abi::ret(ctx, cast_resisted);
            return;
        }
    }
    const int16_t u = static_cast<int16_t>(call_game(rdram, ctx, ApplySpellEffect, {a, spell, b, rank, power}));
    // A negative result means the effect is complete and there are no damage dice to roll.
    if (u < 0) {
        abi::ret(ctx, cast_no_damage_first);
        return;
    }
    // The power adds dice rather than points: an effect of 3 dice at power 2 rolls five six-sided
    // dice.
    const uint32_t dmg = abi::call(RollDice, rdram, ctx, (static_cast<uint32_t>(u) + power) & 0xFFu, 6);
    const uint32_t left = abi::call(ApplySlayingFactor, rdram, ctx, a, b, s16_word(static_cast<int16_t>(dmg)), spell);
    abi::ret(ctx, left & 0xFFFFu);
}

GAME_FUNC(CheckSpellUsable) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), spell = abi::a2(ctx), quiet = abi::a3(ctx);
    // A side of 0 marks a spell that cannot be used in a fight. The quiet flag only holds back the
    // message; the pending level is reset either way.
    if (mem_u8(rdram, spell + mem::spell_record::side) == 0) {
        if (quiet == 0) {
            format_combat_text(rdram, ctx, text_not_in_combat, 0);
            show_message_buffer(rdram, ctx);
        }
        mem_u8(rdram, caster_character(rdram, a) + mem::character::pending_level) = level_none;
        abi::ret(ctx, 0);
        return;
    }
    uint32_t code = abi::call(CheckCastTarget, rdram, ctx, character_of(rdram, b), spell) & 0xFFu;
    // The time of day is checked only if the target was accepted, so the code of the first refusal
    // decides the message.
    if (code == 0) code = abi::call(CheckCastTimeOfDay, rdram, ctx, caster_character(rdram, a), spell) & 0xFFu;
    if (code != 0) {
        abi::call(ShowCannotUseMessage, rdram, ctx, a, b, code, quiet);
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, 1);
}

// A caster that already acted this turn keeps the level it rolled then.
GAME_FUNC(BeginReadiedAction) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), spell = abi::a2(ctx), skip = abi::a3(ctx);
    // With the flag already set, a repeated call succeeds at once and takes no second component,
    // cost or charge.
    if ((mem_u16(rdram, a + mem::combatant::flags) & mem::combatant::flag_readied) != 0) {
        abi::ret(ctx, 1);
        return;
    }
    const uint32_t ch = caster_character(rdram, a);
    // A plain roll only decides how strong the cast is and cannot fail. It is used for casts that
    // skip the costs and for charged items.
    bool plain_roll = skip != 0;
    if (!plain_roll) {
        if (mem_u8(rdram, ch + mem::character::spell_source) == source_spell) {
            // RollSpellCast leaves the pending level itself, through ResolveCastRoll, so
            // plain_roll stays false on this path.
            if (abi::call(RollSpellCast, rdram, ctx, a, b, spell, 0) == 0) {
                abi::ret(ctx, 0);
                return;
            }
        } else if (abi::call(GetSourceCharges, rdram, ctx, ch) != 0) {
            // The charge is spent before the level is rolled.
            abi::call(UseSourceCharge, rdram, ctx, ch);
            plain_roll = true;
        } else {
            format_combat_text(rdram, ctx, text_cast_failed, fighter_name(rdram, a));
            show_message_buffer(rdram, ctx);
            forget_readied_action(rdram, ctx, a);
            abi::ret(ctx, 0);
            return;
        }
    }
    if (plain_roll) {
        const uint32_t roll = abi::call(RollDice, rdram, ctx, 1, 100);
        // The bare d100 result is turned into a level here, whereas ResolveCastRoll passes the
        // margin between chance and roll.
        mem_u8(rdram, ch + mem::character::pending_level) = static_cast<uint8_t>(abi::call(GetSuccessLevel, rdram, ctx, roll));
    }
    // Set only after every way to fail has been passed, so a failed start does not mark the caster
    // as readied.
    abi::call(CombatantSetFlags, rdram, ctx, a, mem::combatant::flag_readied);
    abi::ret(ctx, 1);
}

GAME_FUNC(RollSpellCast) {
    const uint32_t a = abi::a0(ctx), spell = abi::a2(ctx), as_is = abi::a3(ctx);
    const uint32_t rank = cast_rank(rdram, ctx, a, spell, as_is);
    // The component is taken first and the stamina second. Either refusal ends the cast before any
    // dice are rolled, and CancelReadiedAction has then already told the player and reset the
    // caster.
    if (abi::call(TakeSpellComponent, rdram, ctx, a, spell) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t ch = caster_character(rdram, a);
    const uint32_t cost = abi::call(GetSpellStaminaCost, rdram, ctx, ch, spell, rank);
    if (abi::call(PaySpellCost, rdram, ctx, ch, cost) == 0) {
        abi::call(CancelReadiedAction, rdram, ctx, a, combat_text(rdram, record_of(rdram), text_no_cost));
        abi::ret(ctx, 0);
        return;
    }
    const int16_t chance = static_cast<int16_t>(abi::call(ComputeCastChance, rdram, ctx, a, rank));
    const int16_t roll = static_cast<int16_t>(abi::call(RollDice, rdram, ctx, 1, 100));
    // The value CriticalRoll returns, not the die itself, is what ResolveCastRoll compares with
    // the chance. The s16_word calls keep the numbers signed 16-bit values in the argument
    // registers.
    const int16_t r = static_cast<int16_t>(
        abi::call(CriticalRoll, rdram, ctx, a, s16_word(roll), s16_word(chance), cast_critical_skill));
    abi::ret(ctx, abi::call(ResolveCastRoll, rdram, ctx, a, spell, s16_word(r), s16_word(chance)));
}

// Creatures and game-steered casters carry what they need.
GAME_FUNC(TakeSpellComponent) {
    const uint32_t a = abi::a0(ctx), spell = abi::a1(ctx);
    // A spell whose ingredient byte is 0 needs no component from anyone. In all three cases the
    // inventory is left untouched and the cast goes on.
    if ((mem_u16(rdram, a + mem::combatant::flags) & mem::combatant::flag_creature) != 0 || mem_u32(rdram, a + mem::combatant::ai) != 0 ||
        mem_u8(rdram, spell + mem::spell_record::ingredient) == 0) {
        abi::ret(ctx, 1);
        return;
    }
    const uint32_t id = abi::call(GetKindValue, rdram, ctx, spell);
    // A result of 0 means the one piece could not be removed, which cancels the action.
    if (inventory_call(rdram, ctx, inv_remove, id, 1) == 0) {
        abi::call(CancelReadiedAction, rdram, ctx, a, combat_text(rdram, record_of(rdram), text_no_component));
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(ComputeCastChance) {
    const uint32_t a = abi::a0(ctx), rank = abi::a1(ctx) & 0xFFu;
    // The base is six times the rank, four times stat 0 and once base stat 6. Rank 5 with stats of
    // 20 and 15 gives 30 + 80 + 15 = 125.
    uint32_t base = 6u * rank;
    base += 4u * fighter_stat(rdram, ctx, a, 0);
    base += fighter_base_stat(rdram, ctx, a, 6);
    const uint32_t hands =
        abi::call(GetHandsNeeded, rdram, ctx, mem_u32(rdram, character_of(rdram, a) + mem::character::experience));
    const uint32_t sky = sky_record(rdram);
    // The result of GetHandsNeeded picks the table: for 1 the clock's cycle indexes it, otherwise
    // the phase. The entries are 4-byte floats.
    const uint32_t table = hands == 1 ? mem::cast_one_hand + 4u * mem_u8(rdram, sky + mem::world_clock::cycle)
                                      : mem::cast_two_hands + 4u * mem_u8(rdram, sky + mem::world_clock::phase);
    const float v = static_cast<float>(static_cast<int32_t>(base)) * game_float(rdram, table);
    // The fraction is dropped before the stance factor is applied: 125 at a factor of 0.75 gives
    // 93.
    const int16_t chance = static_cast<int16_t>(recomp::trunc_w_s(v));
    const uint32_t r = abi::call(ApplyStanceFactor, rdram, ctx, a, s16_word(chance));
    // A result below chance_floor is raised to it, with the comparison made on the low 16 bits as
    // an unsigned number.
    abi::ret(ctx, (r & 0xFFFFu) < chance_floor ? chance_floor : s16_word(static_cast<int16_t>(r)));
}

// The rank grows with use, more often for a low rank and half as often after a failure.
GAME_FUNC(ResolveCastRoll) {
    const uint32_t a = abi::a0(ctx), spell = abi::a1(ctx);
    const int16_t roll = static_cast<int16_t>(abi::a2(ctx)), chance = static_cast<int16_t>(abi::a3(ctx));
    const uint32_t rank = mem_u8(rdram, spell + mem::spell_record::rank);
    // Ranks 0 to 3 give 25, 16, 9 and 4 points, and higher ranks 3. A failure halves these with
    // the fraction dropped, to 12, 8, 4, 2 and 1.
    uint32_t points = rank < 4 ? (5 - rank) * (5 - rank) : 3;
    // The roll must be strictly below the chance; an equal roll fails.
    const bool success = roll < chance;
    uint32_t level;
    if (success) {
        // The level comes from the margin: a chance of 70 and a roll of 45 pass 25 on.
        level = abi::call(GetSuccessLevel, rdram, ctx, s16_word(static_cast<int16_t>(chance - roll)));
    } else {
        if ((mem_u16(rdram, a + mem::combatant::flags) & mem::combatant::flag_creature) == 0 && mem_u8(rdram, spell + mem::spell_record::ingredient) != 0)
            inventory_call(rdram, ctx, inv_failed_cast, abi::call(GetKindValue, rdram, ctx, spell), 1);
        abi::call(ShowCastFailedMessage, rdram, ctx, a);
        points >>= 1;
        level = level_failed;
    }
    // Written for both outcomes. After a failure level_failed stays here, since BeginReadiedAction
    // returns without resetting the caster.
    mem_u8(rdram, character_of(rdram, a) + mem::character::pending_level) = static_cast<uint8_t>(level);
    const float scaled = static_cast<float>(static_cast<int32_t>(points)) * game_float(rdram, mem::rank_scale);
    const uint32_t p = to_unsigned(scaled, game_float(rdram, mem::rank_threshold)) & 0xFFu;
    // The d100 is rolled on every cast, even when p is 0 and no roll can be low enough to raise
    // the rank.
    if (p >= (abi::call(RollDice, rdram, ctx, 1, 100) & 0xFFFFu))
        mem_u8(rdram, spell + mem::spell_record::rank) = static_cast<uint8_t>((rank < rank_cap ? rank : rank_cap) + 1);
    abi::ret(ctx, success ? 1 : 0);
}

// Shared by the missing component and the unpaid cost. The text is both shown at once and set as
// the pending message before the caster is reset.
GAME_FUNC(CancelReadiedAction) {
    const uint32_t c = abi::a0(ctx), text = abi::a1(ctx);
    const uint32_t record = record_of(rdram);
    abi::call(ShowCombatMessage, rdram, ctx, record, text, 0);
    abi::call(SetPendingCombatMessage, rdram, ctx, record, text, 0);
    forget_readied_action(rdram, ctx, c);
}

// The party inventory's virtual slots: this-delta first, then the function's address.
uint32_t combat::inventory_call(uint8_t* rdram, recomp_context* ctx, uint32_t slot, uint32_t x1, uint32_t x2) {
    const uint32_t object = party_inventory(rdram);
    const uint32_t entry = mem_u32(rdram, object + mem::item_container::vtable) + mem::virtual_entry::size * slot;
    const uint32_t self = object + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
    // The arguments go through unmasked and the slot's result is returned as it is, so its meaning
    // is up to the caller.
    return abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self, x1, x2);
}

}  // namespace game
