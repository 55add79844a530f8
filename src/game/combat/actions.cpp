// Carrying out the action a combatant chose: an attack by its attack mode, a party member's
// help action on another, or the spell it readied; then the rule of the one special opponent
// (every hit counts 1 against it in its own encounter), the report of a lethal hit, the
// amounts left for the world to show and the fight's state bytes.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Runs one combat action from choice to aftermath. ResolveCombatAction sends it to the help,
// attack or spell function, and the damage that comes back passes through the special opponent's
// rule and then the lethal-hit report before it is left on the target for display. Results travel
// as 16-bit values, sign-extended on the way, with 0 for no damage. Actors may be absent, so the
// functions test for 0 before they write an animation request.
uint32_t party_of(uint8_t* rdram) { return mem_u32(rdram, mem::party_record); }
// Searches the party by character id; 0xFF means the combatant is not one of its members.
uint32_t member_slot(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return abi::call(FindInFourSlots, rdram, ctx, party_of(rdram), mem_u16(rdram, character_of(rdram, c) + mem::character::id)) & 0xFFu;
}
// The low half is read as signed, so hit points below zero compare correctly.
int32_t hit_points(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return static_cast<int16_t>(abi::call(GetHP, rdram, ctx, character_of(rdram, c)));
}

}  // namespace

// A kind other than 0 is a help action or an attack, 0 the readied spell. Returns 1 when the final
// result is not 0, which a help action never brings about.
GAME_FUNC(ResolveCombatAction) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), kind = abi::a2(ctx);
    const uint32_t actor_a = actor_of(rdram, a), actor_b = actor_of(rdram, b);
    if ((mem_u16(rdram, a + mem::combatant::flags) & mem::combatant::flag_stance) != 0) abi::call(EndStance, rdram, ctx, a);
    // The target is remembered by its actor slot number, not by its address.
    mem_u32(rdram, a + mem::combatant::target) = mem_u8(rdram, b + mem::combatant::actor_slot);
    const uint32_t record = record_of(rdram);
    uint32_t r;
    if (kind != 0) {
        // Each branch clears the reach selection of the other kind of action: the spell's here,
        // the weapon's before a cast.
        abi::call(ClearReachSelection, rdram, ctx, record + mem::combat_state::spell_reach);
        r = abi::call(CombatantHelpMode, rdram, ctx, a) != 0 ? abi::call(PerformHelpAction, rdram, ctx, a, b, actor_a)
                                                            : abi::call(PerformAttackByMode, rdram, ctx, a, b, actor_a);
    } else {
        abi::call(ClearReachSelection, rdram, ctx, record + mem::combat_state::weapon_reach);
        r = abi::call(CastReadiedSpell, rdram, ctx, a, b, actor_a, actor_b);
    }
    if (actor_a != 0) abi::call_at(rdram, ctx, fn::ActorClearFlags, {actor_a, 0x2});
    // The special rule goes first because it may replace the damage with 1. The lethal report must
    // judge that value; given the original damage, it could announce a fall that the rule does not
    // allow.
    r = abi::call(ApplySpecialTargetRule, rdram, ctx, a, b, s16_word(static_cast<int16_t>(r)));
    abi::call(ReportLethalHit, rdram, ctx, a, b, s16_word(static_cast<int16_t>(r)));
    mem_u8(rdram, a + mem::combatant::changes) = 1;
    // Item use leaves the target's last damage alone; otherwise the low byte of the result is
    // kept.
    if (mem_u8(rdram, a + mem::combatant::attack_mode) != mode_item) mem_u8(rdram, b + mem::combatant::last_damage) = static_cast<uint8_t>(r);
    abi::call_at(rdram, ctx, fn::CombatCameraSetPair, {actor_a, actor_b});
    mem_u8(rdram, mem::fight_state) = 2;
    mem_u8(rdram, mem::fight_follow_up) = 2;
    abi::call_at(rdram, ctx, fn::StoreWordAtDB0CC, {1});
    abi::ret(ctx, (r & 0xFFFFu) != 0 ? 1 : 0);
}

// A thrown weapon strikes as a hand weapon where the target stands within hand reach and flies
// as a missile elsewhere; the mode byte reads 1 while it strikes.
GAME_FUNC(PerformAttackByMode) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), actor = abi::a2(ctx);
    uint32_t r = 0;
    switch (mem_u8(rdram, a + mem::combatant::attack_mode)) {
    case mode_hand: r = abi::call(ResolveWeaponAttack, rdram, ctx, a, b); break;
    case mode_missile: r = abi::call(ResolveMissileAttack, rdram, ctx, a, b); break;
    case mode_thrown:
        // Set before the target test, so that reach is judged as for a hand weapon. Both branches
        // put the thrown mode back: after the blow when striking, but before the attack when
        // throwing, so the missile code sees the thrown mode.
        mem_u8(rdram, a + mem::combatant::attack_mode) = mode_hand;
        if (abi::call(IsValidTarget, rdram, ctx, a, b, 0) != 0) {
            r = abi::call(ResolveWeaponAttack, rdram, ctx, a, b);
            mem_u8(rdram, a + mem::combatant::attack_mode) = mode_thrown;
        } else {
            mem_u8(rdram, a + mem::combatant::attack_mode) = mode_thrown;
            r = abi::call(ResolveMissileAttack, rdram, ctx, a, b);
        }
        break;
    // Item use returns at once and so skips the weapon animation below, as does an unknown mode,
    // which counts as no damage.
    case mode_item: abi::ret(ctx, s16_word(static_cast<int16_t>(abi::call(UseCombatItem, rdram, ctx, a, b)))); return;
    default: abi::ret(ctx, 0); return;
    }
    if (actor != 0)
        mem_u16(rdram, actor + mem::actor::anim) =
            static_cast<uint16_t>(abi::call(LookupPairTable, rdram, ctx, a, weapon_byte(rdram, a, mem::weapon_record::weapon_class)));
    abi::ret(ctx, s16_word(static_cast<int16_t>(r)));
}

// Only between two of the party's four members.
GAME_FUNC(PerformHelpAction) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), actor = abi::a2(ctx);
    // The healing calls' results are not used; success is judged by comparing hit points before
    // and after.
    const int32_t before = hit_points(rdram, ctx, b);
    const uint32_t ia = member_slot(rdram, ctx, a), ib = member_slot(rdram, ctx, b);
    // With either side outside the party nothing is tried and no message appears.
    if (ia == 0xFFu || ib == 0xFFu) {
        abi::ret(ctx, 0);
        return;
    }
    // The flag chooses the means: clear for the herb, set for the laying on of hands.
    if ((mem_u16(rdram, a + mem::combatant::flags) & mem::combatant::help_mode_a) == 0)
        abi::call(HealWithHerbAndShow, rdram, ctx, party_of(rdram), ia, ib);
    else
        abi::call(LayHandsAndShow, rdram, ctx, party_of(rdram), ia, ib);
    const int32_t after = hit_points(rdram, ctx, b);
    // Only a real gain counts: 12 to 19 reports 7, while unchanged hit points give the message
    // that it did not help.
    if (after > before) {
        const int16_t amount = static_cast<int16_t>(after - before);
        format_combat_text(rdram, ctx, text_helped, fighter_name(rdram, a), fighter_name(rdram, b));
        show_message_buffer(rdram, ctx);
        abi::call(ShowHealMessage, rdram, ctx, a, b, s16_word(amount));
        if (actor != 0) mem_u16(rdram, actor + mem::actor::anim) = request_use;
        mem_u8(rdram, b + mem::combatant::last_healing) = static_cast<uint8_t>(amount);
    } else {
        format_combat_text(rdram, ctx, text_not_helped, fighter_name(rdram, a));
        show_message_buffer(rdram, ctx);
    }
    // Even a successful help returns 0, so healing is not booked as damage by the caller.
    abi::ret(ctx, 0);
}

// The visual is told the cast's outcome: the damage, 65533 for an effect without damage, -2
// for a spell not cast and -1 for one resisted.
GAME_FUNC(CastReadiedSpell) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), actor_a = abi::a2(ctx), actor_b = abi::a3(ctx);
    // With no spell readied the cast ends here with 0 and no visual.
    const uint32_t spell = abi::call(GetSourceRecordChecked, rdram, ctx, character_of(rdram, a), readied_query, 0);
    if (spell == 0) {
        abi::ret(ctx, 0);
        return;
    }
    const uint32_t r = abi::call(CastSpell, rdram, ctx, a, b, spell, 0) & 0xFFFFu;
    // Two results part ways here: code goes to the visual, dmg back to the caller.
    uint32_t code = r, dmg = r;
    if (r == 0) {
        abi::call(ShowResistedMessages, rdram, ctx, b, b, spell);
    } else if (r >= cast_no_damage_first) {
        // 65533 is passed on unchanged, while 65534 and 65535 are sign-extended to -2 and -1. All
        // three count as no damage.
        code = r == cast_no_damage_first ? r : s16_word(static_cast<int16_t>(r));
        dmg = 0;
    }
    const uint32_t idx = lookup(rdram, ctx, mem_u16(rdram, spell + mem::item_base::id));
    if (actor_a != 0) {
        mem_u16(rdram, actor_a + mem::actor::anim) = request_use;
        abi::call(SetActorEffectCodes, rdram, ctx, actor_a, request_use, idx);
    }
    const uint32_t handle = abi::call_at(rdram, ctx, fn::StartSpellEffect, {actor_a, actor_b, idx, code});
    // The visual is tied to a status effect only if the cast did something and the spell's
    // database flag is set. CastSpell has already run, so an effect it added can be found in the
    // table.
    if ((dmg != 0 || code == cast_no_damage_first) && abi::call(GetDatabaseFlag, rdram, ctx, spell) != 0) {
        const uint32_t table = mem_u32(rdram, character_of(rdram, b) + mem::character::effects);
        for (uint32_t i = 0; i < slot_entry_count && table != 0; i++) {
            const uint32_t e = mem_u32(rdram, table + 4 * i);
            // Takes the first entry of this spell that has no visual yet, so one from an earlier
            // cast keeps its own. The break gives the handle to a single entry.
            if (e == 0 || mem_u8(rdram, e + mem::status_effect::id) != idx || mem_u32(rdram, e + mem::status_effect::visual) != no_visual) continue;
            mem_u32(rdram, e + mem::status_effect::visual) = handle;
            break;
        }
    }
    abi::ret(ctx, s16_word(static_cast<int16_t>(dmg)));
}

// Writes through the actor without testing it, so the caller must have ruled out 0, as
// CastReadiedSpell does.
GAME_FUNC(SetActorEffectCodes) {
    const uint32_t actor = abi::a0(ctx), first = abi::a1(ctx), second = abi::a2(ctx);
    mem_u16(rdram, actor + mem::actor::pending_anim) = static_cast<uint16_t>(first);
    mem_u16(rdram, actor + mem::actor::pending_sound) = static_cast<uint16_t>(second);
    abi::ret(ctx, second);
}

// The hit that brings the special opponent's counter to 0 takes its statistic 4 away.
GAME_FUNC(ApplySpecialTargetRule) {
    const uint32_t a = abi::a0(ctx), b = abi::a1(ctx), r = abi::a2(ctx);
    const uint32_t encounter = mem_u32(rdram, record_of(rdram) + mem::combat_state::encounter);
    // All three must hold for the rule: some damage, the special opponent as target, and its
    // scripted encounter. Otherwise the damage passes through unchanged.
    if ((r & 0xFFFFu) == 0 ||
        mem_u16(rdram, character_of(rdram, b) + mem::character::id) != (entity_type | mem_u8(rdram, mem::first_character)) ||
        mem_u16(rdram, encounter + mem::fight_setup_record::number) != mem::fight_setup_record::scripted_number) {
        abi::ret(ctx, s16_word(static_cast<int16_t>(r)));
        return;
    }
    abi::call(ShowDamageMessage, rdram, ctx, a, b, 1);
    // The counter is one byte in the fight's globals and drops by 1 per hit whatever the damage:
    // from 3, the third hit empties it.
    const uint8_t left = static_cast<uint8_t>(mem_u8(rdram, mem::fight_scripted_kind) - 1);
    mem_u8(rdram, mem::fight_scripted_kind) = left;
    if (left == 0) {
        const uint32_t stats = stats_of(rdram, b);
        // The amount removed is the statistic as currently read: 12 gives a delta of -12.
        // AddStatDelta applies it to both the persistent and the current value, and the fight flag
        // is updated afterwards.
        const uint32_t s = abi::call(GetStat, rdram, ctx, stats, 4);
        abi::call(AddStatDelta, rdram, ctx, stats, 4, 0u - s);
        abi::call(UpdateInFightFlag, rdram, ctx, b);
    }
    abi::ret(ctx, 1);
}

// Damage equal to the hit points is already lethal: 8 against 8 is reported, 7 is not.
GAME_FUNC(ReportLethalHit) {
    const uint32_t b = abi::a1(ctx);
    const int32_t d = static_cast<int16_t>(abi::a2(ctx));
    if (d < hit_points(rdram, ctx, b)) return;
    // A revive effect changes the text and also keeps CombatantFalls from being called.
    const bool turned_aside = abi::call(HasReviveEffect, rdram, ctx, character_of(rdram, b)) != 0;
    format_combat_text(rdram, ctx, turned_aside ? text_turned_aside : text_falls, fighter_name(rdram, b));
    set_pending_line(rdram, ctx);
    if (!turned_aside) abi::call(CombatantFalls, rdram, ctx, b);
}

}  // namespace game
