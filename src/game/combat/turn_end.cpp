// A combatant's turn ends (the next one starts), it leaves the field (grid, counters, actor
// let go), or it falls (its lasting effects undone, counters, the first creature's fall
// remembered); and the tests of a two-handed hold against the sky state.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/local.h"
#include "flags/flags.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Closes a combatant's part in the fight at three levels: one turn, its place on the field, or its
// life. Ending a turn settles the readied item, the weapon and the animation, then calls
// AdvanceTurn, which starts the next turn inside the same call. Leaving the field and falling both
// free the grid cells and step the shared counters of the combat record, which CountCombatSides in
// the turn loop later rebuilds. The sky-state handlers stand apart: they weigh the hands a
// character needs against the phase byte of the world clock.
bool off_field(uint8_t* rdram, uint32_t c) { return (mem_u16(rdram, c + mem::combatant::flags) & mem::combatant::flag_off_field) != 0; }

void unmark_footprint(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    // Both roundings are cut to a signed byte and widened again, so a result of 0xFF reaches the
    // grid call as -1, not 255. The cells freed follow from the position at this moment, so call
    // this before anything moves the combatant.
    const uint32_t x = abi::call(Vec2RoundX, rdram, ctx, c), y = abi::call(Vec2RoundY, rdram, ctx, c);
    abi::call(GridUnmarkArea, rdram, ctx, record_of(rdram) + mem::combat_state::grid, static_cast<uint32_t>(s8(x)),
              static_cast<uint32_t>(s8(y)), mem_u8(rdram, c + mem::combatant::footprint));
}
void count_down(uint8_t* rdram, uint32_t at) { mem_u8(rdram, at) = static_cast<uint8_t>(mem_u8(rdram, at) - 1); }

// A readied item of the item list whose last charge is gone and that is spent with it leaves
// the character's hands.
void drop_spent_item(uint8_t* rdram, recomp_context* ctx, uint32_t ch) {
    if (mem_u8(rdram, ch + mem::character::spell_source) != source_item_entry) return;
    const uint32_t index = mem_u8(rdram, ch + mem::character::source_index);
    const uint32_t entries = mem_u32(rdram, ch + mem::character::worn);
    if (entries == 0) return;
    // The worn record's first word points to an array of entry pointers, four bytes each: index 2
    // is read at offset 8.
    const uint32_t entry = mem_u32(rdram, mem_u32(rdram, entries) + 4 * index);
    if (entry == 0) return;
    const uint32_t source = mem_u32(rdram, entry + mem::item_base::charge);
    // An item without a charge record has nothing to run out and stays, as does one with charges
    // left.
    if (source == 0 || mem_u8(rdram, source + mem::item_spell_charge::charges) != 0) return;
    const int32_t type = static_cast<int8_t>(mem_u8(rdram, entry + item_type));
    if (type != used_up_types[0] && type != used_up_types[1]) return;
    abi::call(CharacterRemoveWornItem, rdram, ctx, ch, index);
    // Clearing the source with the removal keeps source_index from being followed to an entry that
    // is no longer worn.
    mem_u8(rdram, ch + mem::character::spell_source) = 0;
}

uint32_t sky_state(uint8_t* rdram) { return mem_u8(rdram, mem_u32(rdram, mem::clock_record) + mem::world_clock::phase); }
uint32_t hands_needed(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return abi::call(GetHandsNeeded, rdram, ctx, mem_u32(rdram, character_of(rdram, c) + mem::character::experience)) & 0xFFu;
}

}  // namespace

GAME_FUNC(EndCombatantTurn) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t ch = character_of(rdram, c);
    abi::call_at(rdram, ctx, fn::CombatCameraClearPair, {});
    const uint32_t ai = mem_u32(rdram, c + mem::combatant::ai);
    if (ai != 0 && (mem_u8(rdram, ai + mem::ai_record::flags) & ai_drives_turns) != 0) abi::call_at(rdram, ctx, fn::ResetAiTargets, {ai});
    mem_u8(rdram, ch + mem::character::pending_level) = 0xFF;
    abi::call(CombatantClearFlags, rdram, ctx, c, mem::combatant::flag_readied);
    drop_spent_item(rdram, ctx, ch);
    mem_u8(rdram, mem::fight_state) = state_turn_over;
    abi::call_at(rdram, ctx, fn::StoreWordAtDB0CC, {0});
    // The dead keep the animation they have, and one that left the field is not touched.
    if (abi::call(IsDead, rdram, ctx, ch) == 0 && !off_field(rdram, c)) {
        const uint32_t actor = actor_of(rdram, c);
        if (actor != 0) mem_u16(rdram, actor + mem::actor::anim) = 0;
    }
    abi::call_at(rdram, ctx, fn::EndItemMode, {c});
    // Kinds from mode_item_potion upwards skip this, and so does a character with no weapon
    // recorded.
    if (mem_u8(rdram, c + mem::combatant::attack_mode) == mode_item && mem_u8(rdram, c + mem::combatant::item_kind) < mode_item_potion &&
        mem_u32(rdram, ch + mem::character::weapon) != 0)
        abi::call_at(rdram, ctx, fn::UnequipWeapon, {mem_u32(rdram, mem::party_record), mem_u8(rdram, c + mem::combatant::actor_slot)});
    abi::call(ForgetDeadTarget, rdram, ctx, c);
    // This comes last because the next fighter's turn begins inside the call, and the record's
    // current combatant may have changed when it returns.
    abi::call_at(rdram, ctx, fn::AdvanceTurn, {record_of(rdram) + mem::combat_state::turns});
}

GAME_FUNC(RemoveCombatantFromField) {
    const uint32_t c = abi::a0(ctx);
    // The flag set below makes a second call do nothing, so the counters drop once for each
    // removal.
    if (off_field(rdram, c)) return;
    const uint32_t record = record_of(rdram), ch = character_of(rdram, c);
    unmark_footprint(rdram, ctx, c);
    abi::call(CombatantSetFlags, rdram, ctx, c, mem::combatant::flag_off_field);
    count_down(rdram, record + mem::combat_state::in_fight);
    count_down(rdram, record + ((mem_u16(rdram, c + mem::combatant::flags) & mem::combatant::flag_hostile) != 0 ? mem::combat_state::enemies_left : mem::combat_state::party_left));
    abi::call(EquipCombatantSlots, rdram, ctx, c);
    abi::call_at(rdram, ctx, fn::RemoveAllPotionEffects, {ch});
    const uint32_t slot = mem_u8(rdram, c + mem::combatant::actor_slot);
    const uint32_t actor = mem_u32(rdram, mem::combat_actor_table + 4 * slot);
    // A combatant without a figure has nothing on the screens to let go.
    if (actor != 0) {
        abi::call_at(rdram, ctx, fn::EffectActorDetach, {actor});
        abi::call_at(rdram, ctx, fn::func_8008AA68, {actor});
        abi::call_at(rdram, ctx, fn::ActorStartFadeOut, {actor});
    }
    // The table entry is cleared only after the three calls above have used the actor, so later
    // lookups of this slot find none.
    mem_u32(rdram, mem::combat_actor_table + 4 * slot) = 0;
    abi::call_at(rdram, ctx, fn::CombatHudBeaten, {mem_u16(rdram, ch + mem::character::id), slot});
}

GAME_FUNC(CombatantFalls) {
    const uint32_t c = abi::a0(ctx);
    const uint32_t record = record_of(rdram), ch = character_of(rdram, c);
    const uint32_t table = mem_u32(rdram, ch + mem::character::effects);
    // Entries of the effect table may be empty. Only those whose id IsActiveEffectIndex accepts
    // are passed on, by slot index and not by id.
    if (table != 0) {
        for (uint32_t i = 0; i < slot_entry_count; i++) {
            const uint32_t entry = mem_u32(rdram, table + 4 * i);
            if (entry == 0) continue;
            if (abi::call_at(rdram, ctx, fn::IsActiveEffectIndex, {c, mem_u8(rdram, entry + mem::status_effect::id)}) != 0)
                abi::call_at(rdram, ctx, fn::func_800724B8, {ch, i, c});
        }
    }
    unmark_footprint(rdram, ctx, c);
    count_down(rdram, record + mem::combat_state::in_fight);
    if (mem_u16(rdram, ch + mem::character::id) == (entity_type | mem_u8(rdram, mem::guest_number)))
        abi::call(SetGameFlag, rdram, ctx, fall_flag, 1);
    // Read once here, so the stance test at the end sees the flags as they were before
    // UpdateDeadFlags runs.
    const uint16_t flags = mem_u16(rdram, c + mem::combatant::flags);
    if ((flags & mem::combatant::flag_creature) != 0) {
        count_down(rdram, record + mem::combat_state::enemies_left);
        // Only the first creature to fall gets past this point; any later one finds the word set
        // and leaves.
        if (mem_u32(rdram, record + mem::combat_state::first_fall) != 0) return;
        mem_u32(rdram, record + mem::combat_state::first_fall) = 1;
        for (uint32_t i = 0; i < mem_u8(rdram, record + mem::combat_state::slot_count) && i < mem::combat_state::max_slots; i++) {
            if (mem_u32(rdram, record + mem::combat_state::combatants + 4 * i) != c) continue;
            const uint32_t ai = mem_u32(rdram, c + mem::combatant::ai);
            // A creature that is not hostile, or has no AI record, still uses up the first fall
            // but marks nobody.
            if ((flags & mem::combatant::flag_hostile) != 0 && ai != 0) mem_u8(rdram, ai + mem::ai_record::flags) |= ai_first_fall;
            break;
        }
        return;
    }
    count_down(rdram, record + mem::combat_state::party_left);
    abi::call(UpdateDeadFlags, rdram, ctx, mem_u32(rdram, mem::party_record));
    if ((flags & mem::combatant::flag_stance) != 0) abi::call(EndStance, rdram, ctx, c);
}

GAME_FUNC(FitsSkyState) {
    const uint32_t n = abi::a0(ctx) & 0xFFu;
    const bool special = sky_state(rdram) == sky_special;
    // Two hands fit the special state and one hand fits every other state. Any other count, such
    // as 0, gives 0 in both.
    abi::ret(ctx, (n == 2 && special) || (n == 1 && !special) ? 1 : 0);
}

GAME_FUNC(CombatantFitsSkyState) {
    // The answer is whatever FitsSkyState left in the return register, so no other call may follow
    // it.
    abi::call(FitsSkyState, rdram, ctx, hands_needed(rdram, ctx, abi::a0(ctx)));
}

GAME_FUNC(CombatantOutOfSkyState) {
    const uint32_t n = hands_needed(rdram, ctx, abi::a0(ctx));
    const bool special = sky_state(rdram) == sky_special;
    // Not the plain opposite of FitsSkyState: a count of 0 or 3 gives 0 from both tests.
    abi::ret(ctx, (n == 2 && !special) || (n == 1 && special) ? 1 : 0);
}

}  // namespace game
