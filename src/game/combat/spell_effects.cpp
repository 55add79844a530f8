// What a cast spell does to its target: whether the target may resist and the resistance roll
// against the caster's success level, the effect chosen by the spell's database index (a few
// indexes with rules of their own, list A's statuses, list B's and the active list's spells
// limited by the creatures on the enemy side, lasting effects, damage dice), and how much of
// the rolled damage the slaying factor leaves.
#include <algorithm>

#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "random/random.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

uint32_t spell_index(uint8_t* rdram, recomp_context* ctx, uint32_t spell) {
    // The record keeps a full id; the lists and special cases below compare the database index
    // that lookup makes of it.
    return lookup(rdram, ctx, mem_u16(rdram, spell + mem::item_base::id));
}
uint32_t spell_name(uint8_t* rdram, uint32_t spell) { return mem_u32(rdram, spell + mem::item_base::name); }
uint32_t hands_of(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return abi::call(GetHandsNeeded, rdram, ctx, mem_u32(rdram, character_of(rdram, c) + mem::character::experience));
}
void show_cast(uint8_t* rdram, recomp_context* ctx, uint32_t a, uint32_t b, uint32_t spell) {
    abi::call(ShowCastMessages, rdram, ctx, a, b, spell);
}
// The byte list at `list` as the game scans it: from the first byte, 0xFF ends it.
uint32_t listed(uint8_t* rdram, uint32_t list, uint32_t bytes, uint32_t index) {
    return in_byte_list(rdram, list, bytes, index) ? 1 : 0;
}

}  // namespace

// Returns 1 if the spell takes hold and 0 if it is stopped. The last argument is the address of
// the power byte, which a partial resistance lowers in place.
GAME_FUNC(RollSpellResistance) {
    const uint32_t a = abi::a0(ctx), spell = abi::a1(ctx), b = abi::a2(ctx), power = abi::a3(ctx);
    // The stored byte is only a number, so the spell type is merged in to compare full ids. This
    // one spell is refused for as long as fight_marked_a holds something other than 0xFF.
    if (mem_u16(rdram, spell + mem::item_base::id) == (spell_type | mem_u8(rdram, mem::placed_spell)) &&
        mem_u8(rdram, mem::fight_marked_a) != 0xFFu) {
        abi::call(ShowCastFailedMessage, rdram, ctx, a);
        abi::ret(ctx, 0);
        return;
    }
    if (abi::call(TargetMayResist, rdram, ctx, a, spell, b) == 0) {
        abi::ret(ctx, 1);
        return;
    }
    // Stat 1 counts three times, stat 3 and base stat 6 once each: 15, 12 and 10 give 45 + 12 + 10
    // = 67.
    uint32_t sum = 3u * fighter_stat(rdram, ctx, b, 1);
    sum += fighter_stat(rdram, ctx, b, 3);
    sum += fighter_base_stat(rdram, ctx, b, 6);
    int16_t r = static_cast<int16_t>(sum);
    const uint32_t bonus = abi::call(SlotBonusAgainst, rdram, ctx, b, spell);
    if ((bonus & 0xFFFFu) != 0) r = static_cast<int16_t>(static_cast<uint32_t>(r) + bonus);
    if ((mem_u8(rdram, spell + mem::spell_record::flags) & sp_resist_by_kind) != 0) {
        // Flagged spells scale the resistance by one of two factors, depending on whether
        // GetHandsNeeded gives the same answer for target and caster. The slot bonus is already
        // included and is scaled with it.
        const bool same = hands_of(rdram, ctx, b) == hands_of(rdram, ctx, a);
        r = scale_s16(r, game_float(rdram, same ? mem::resist_same_kind : mem::resist_other_kind));
    }
    const int16_t roll = static_cast<int16_t>(abi::call(RollDice, rdram, ctx, 1, 100));
    // Only a roll above the resistance lets the spell through at full power. An equal roll goes on
    // with a margin of 0.
    if (r < roll) {
        abi::ret(ctx, 1);
        return;
    }
    const int32_t level = static_cast<int32_t>(
        abi::call(GetSuccessLevel, rdram, ctx, s16_word(static_cast<int16_t>(r - roll))));
    const int32_t cast = static_cast<int8_t>(mem_u8(rdram, character_of(rdram, a) + mem::character::pending_level));
    // A resistance level that reaches the cast's level stops the spell outright. Only a lower one
    // leads to absorption or a partial effect.
    if (level < cast) {
        const uint32_t absorb = mem_u8(rdram, b + mem::combatant::absorb);
        if (absorb == 0) {
            // With nothing to absorb it, the spell takes hold with less power: a cast at level 4
            // against a resistance level of 1 leaves 3.
            mem_u8(rdram, power) = static_cast<uint8_t>(mem_u8(rdram, power) - static_cast<uint32_t>(level));
            abi::ret(ctx, 1);
            return;
        }
        // Absorption stops the whole spell and is used up by the difference in levels: 5 points
        // against levels 4 and 1 leave 2. It ends at 0 at the lowest, so even a single point stops
        // a stronger spell.
        const int32_t left = static_cast<int32_t>(absorb) - (cast - level);
        mem_u8(rdram, b + mem::combatant::absorb) = static_cast<uint8_t>(left > 0 ? left : 0);
    }
    abi::call(ShowResistedMessages, rdram, ctx, a, b, spell);
    abi::ret(ctx, 0);
}

GAME_FUNC(TargetMayResist) {
    const uint32_t a = abi::a0(ctx), spell = abi::a1(ctx), b = abi::a2(ctx);
    const uint32_t idx = spell_index(rdram, ctx, spell);
    // The order of the tests matters, since the exemptions must win over the general rule for
    // spells aimed at the other side. A spell that matches no case leaves this at 0, and
    // RollSpellResistance then lets it take hold without a roll.
    uint32_t may = 0;
    if (idx == spell_one_unresisting &&
        mem_u16(rdram, character_of(rdram, b) + mem::character::id) == (entity_type | mem_u8(rdram, mem::one_kind_number)))
        may = 0;
    else if (abi::call(IsSpellInListA, rdram, ctx, idx) != 0 || idx == spell_no_resist)
        may = 0;
    else if (mem_u8(rdram, spell + mem::spell_record::side) == side_other || (mem_u8(rdram, spell + mem::spell_record::flags) & mem::spell_record::aimed_at_point) != 0)
        may = 1;
    else if (idx == spell_side_dependent)
        may = same_side(rdram, a, b) ? 0 : 1;
    abi::ret(ctx, may);
}

// The result is the number of damage dice for CastSpell, or 0xFFFFFFFF when the spell is finished
// and nothing is to be rolled. The special indexes are handled before the general dice rules, so
// list A spells never reach the creature limits.
GAME_FUNC(ApplySpellEffect) {
    const uint32_t a = abi::a0(ctx), spell = abi::a1(ctx), b = abi::a2(ctx), rank = abi::a3(ctx) & 0xFFu;
    // The first four arguments come in registers; the power is the fifth and is read from the
    // stack.
    const uint32_t power = abi::arg(rdram, ctx, 4) & 0xFFu;
    const uint32_t idx = spell_index(rdram, ctx, spell);
    if (idx == spell_hit_point_dice) {
        abi::ret(ctx, abi::call(ApplyHitPointDiceSpell, rdram, ctx, a, b, spell, spell_hit_point_dice));
        return;
    }
    if (abi::call(IsSpellInListA, rdram, ctx, idx) != 0) {
        abi::ret(ctx, call_game(rdram, ctx, ApplyListASpell, {a, b, spell, idx, power}));
        return;
    }
    // Both limits are tested before any status is applied. The first refusal skips the second
    // check, so the resisted message is not shown twice.
    if (abi::call(CheckListBSpellLimit, rdram, ctx, a, b, spell, idx) == 0 ||
        abi::call(CheckActiveIndexLimit, rdram, ctx, a, b, spell, idx) == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t dice = mem_u8(rdram, spell + mem::spell_record::dice);
    const uint32_t ticks = rank * effect_ticks_per_rank;
    // A spell without dice, or one flagged in the database, works through a lasting status instead
    // of damage.
    if (dice == 0 || abi::call(GetDatabaseFlag, rdram, ctx, spell) != 0) {
        // Cleared before the status is applied, so that amounts from an earlier action are not
        // taken for this spell's.
        mem_u8(rdram, b + mem::combatant::last_damage) = 0;
        mem_u8(rdram, b + mem::combatant::last_healing) = 0;
        call_game(rdram, ctx, ApplyStatusEffect, {character_of(rdram, b), idx, rank, ticks, power, b});
        // This spell also puts a stamina effect on the caster, lasting as long as the target's
        // status.
        if (idx == spell_caster_too)
            call_game(rdram, ctx, AddStaminaEffect, {character_of(rdram, a), spell_caster_too, rank, 0, ticks, 0});
        show_cast(rdram, ctx, a, b, spell);
        abi::ret(ctx, 0xFFFFFFFFu);
        return;
    }
    // This dice value is a marker, not a count: at rank 4 the spell rolls four dice, before
    // CastSpell adds the power.
    if (dice == dice_by_rank) {
        show_cast(rdram, ctx, a, b, spell);
        abi::ret(ctx, rank);
        return;
    }
    if (idx == spell_side_dependent) {
        abi::ret(ctx, call_game(rdram, ctx, ApplySideDependentSpell, {a, b, spell, idx, power, rank}));
        return;
    }
    show_cast(rdram, ctx, a, b, spell);
    abi::ret(ctx, dice);
}

// As many dice as the target has hit points; the next line waits for the roll.
GAME_FUNC(ApplyHitPointDiceSpell) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), spell = abi::a2(ctx);
    show_cast(rdram, ctx, a, b, spell);
    format_combat_text(rdram, ctx, text_hit_point_dice, fighter_name(rdram, b));
    abi::call(SetNextCombatMessage, rdram, ctx, record_of(rdram), mem::text_buffer, mem::combat_state::next_message_waits);
    // CastSpell adds the power to this count: 12 hit points at power 2 make 14 dice. As a die
    // shows at least 1, the roll covers the hit points as long as the count fits in a byte, though
    // the slaying factor still applies afterwards.
    abi::ret(ctx, abi::call(GetHP, rdram, ctx, character_of(rdram, b)));
}

GAME_FUNC(ApplyListASpell) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), spell = abi::a2(ctx), idx = abi::a3(ctx) & 0xFFu;
    const uint32_t power = abi::arg(rdram, ctx, 4) & 0xFFu;
    // DispelEffectGroup does the work, and a result of 0 means the spell achieved nothing. Both
    // outcomes return the no-damage value.
    if (abi::call(DispelEffectGroup, rdram, ctx, character_of(rdram, b), b, idx, power) != 0) {
        show_cast(rdram, ctx, a, b, spell);
    } else {
        format_combat_text(rdram, ctx, text_casts, fighter_name(rdram, a), spell_name(rdram, spell));
        // The helpers for showing and setting a line take no text, so the first line must be shown
        // before the next one is formatted.
        show_message_line(rdram, ctx);
        format_combat_text(rdram, ctx, text_status_failed, spell_name(rdram, spell));
        set_pending_line(rdram, ctx);
    }
    abi::ret(ctx, 0xFFFFFFFFu);
}

// On its own side the spell lasts (healing); on the other it does damage.
GAME_FUNC(ApplySideDependentSpell) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), spell = abi::a2(ctx), idx = abi::a3(ctx) & 0xFFu;
    const uint32_t power = abi::arg(rdram, ctx, 4) & 0xFFu, rank = abi::arg(rdram, ctx, 5) & 0xFFu;
    show_cast(rdram, ctx, a, b, spell);
    // Matches the rule in TargetMayResist: a target on the caster's own side gets no resistance
    // roll, one on the other side does.
    if (same_side(rdram, a, b)) {
        call_game(rdram, ctx, AddStaminaEffect,
                  {character_of(rdram, b), idx, rank, power, rank * effect_ticks_per_rank, 1});
        abi::ret(ctx, 0xFFFFFFFFu);
        return;
    }
    abi::ret(ctx, mem_u8(rdram, spell + mem::spell_record::dice));
}

// Three standing creatures on the enemy side that are the fight's own or held by an effect
// are the most such a spell may face while reserves can still come.
GAME_FUNC(CheckCreatureLimit) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), spell = abi::a2(ctx);
    const uint32_t record = record_of(rdram);
    // With no reserves left to come the limit does not apply, and nothing is counted.
    if (mem_u8(rdram, record + mem::combat_state::next_reserve) == reserve_none) {
        abi::ret(ctx, 1);
        return;
    }
    // The slot count is held to max_slots so the loop stays inside the combatants array. Starting
    // at party_slots leaves the party's own slots out.
    const uint32_t end = std::min<uint32_t>(mem_u8(rdram, record + mem::combat_state::slot_count), mem::combat_state::max_slots);
    uint32_t count = 0;
    for (uint32_t i = mem_u8(rdram, record + mem::combat_state::party_slots); i < end; i++) {
        const uint32_t c = mem_u32(rdram, record + mem::combat_state::combatants + 4 * i);
        if (c == 0 || abi::call(IsDead, rdram, ctx, character_of(rdram, c)) != 0) continue;
        // A creature flagged hostile counts only while a slot effect is active on it; one without
        // the flag counts in any case.
        if ((mem_u16(rdram, c + mem::combatant::flags) & mem::combatant::flag_hostile) == 0 || abi::call(HasActiveSlotEffect, rdram, ctx, c) != 0)
            count++;
    }
    if (count >= creature_limit) {
        // The refusal looks to the player like a resisted spell.
        abi::call(ShowResistedMessages, rdram, ctx, a, b, spell);
        abi::ret(ctx, 0);
        return;
    }
    abi::ret(ctx, 1);
}

GAME_FUNC(CheckListBSpellLimit) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), spell = abi::a2(ctx), idx = abi::a3(ctx) & 0xFFu;
    uint32_t allowed = 1;
    // A hostile caster is exempt from this check, even for a spell on the active list.
    if ((abi::call(IsSpellInListB, rdram, ctx, 0, idx) != 0 || abi::call(IsActiveEffectIndex, rdram, ctx, 0, idx) != 0) &&
        (mem_u16(rdram, a + mem::combatant::flags) & mem::combatant::flag_hostile) == 0)
        allowed = abi::call(CheckCreatureLimit, rdram, ctx, a, b, spell);
    abi::ret(ctx, allowed);
}

GAME_FUNC(CheckActiveIndexLimit) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), spell = abi::a2(ctx), idx = abi::a3(ctx) & 0xFFu;
    uint32_t allowed = 1;
    // There is no exemption for hostile casters here, so the active list's spells are limited for
    // both sides. For other casters the same count is simply made again.
    if (abi::call(IsActiveEffectIndex, rdram, ctx, 0, idx) != 0) allowed = abi::call(CheckCreatureLimit, rdram, ctx, a, b, spell);
    abi::ret(ctx, allowed);
}

// The game scans a copy of list A on its stack.
GAME_FUNC(IsSpellInListA) {
    const uint32_t idx = abi::a0(ctx) & 0xFFu;
    StackFrame locals(ctx, 0x18);
    const uint32_t copy = locals.base() + 0x10;
    // The copy has the same list_bytes length that bounds the scan.
    copy_local(rdram, copy, mem::list_a, list_bytes);
    abi::ret(ctx, listed(rdram, copy, list_bytes, idx));
}

// The index is the second argument; the first is not read, and the callers above pass 0 for it.
GAME_FUNC(IsSpellInListB) { abi::ret(ctx, listed(rdram, mem::list_b, list_bytes, abi::a1(ctx) & 0xFFu)); }

// The active list has no length of its own: only its 0xFF ends it.
GAME_FUNC(IsActiveEffectIndex) {
    const uint32_t idx = abi::a1(ctx) & 0xFFu;
    uint32_t found = 0;
    for (uint32_t at = mem::active_list;; at++) {
        const uint32_t v = mem_u8(rdram, at);
        // The end marker is tested before the comparison, so an index of 0xFF is never found.
        if (v == 0xFFu) break;
        if (v == idx) {
            found = 1;
            break;
        }
    }
    abi::ret(ctx, found);
}

GAME_FUNC(ApplySlayingFactor) {
    const uint32_t b = abi::a1(ctx), dmg = abi::a2(ctx), spell = abi::a3(ctx);
    // The damage is handled as a signed 16-bit number on the way in and out. The caster in the
    // first argument plays no part: only the target and the spell go into the factor.
    abi::ret(ctx, s16_word(apply_factor(rdram, ctx, SlayingFactor, b, spell, static_cast<int16_t>(dmg), mem::slaying_threshold)));
}

}  // namespace game
