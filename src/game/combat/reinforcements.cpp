// A combatant's actor in the scene (made anew on every call), the enemy side refilled from the
// encounter's reserves at a new round, fallen combatants taken out of their slots, the two
// reach maps rebuilt for the acting combatant, and the release of what a fight owned.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/ai.h"
#include "combat/local.h"
#include "heap/heap.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Gives 0 for an empty slot.
uint32_t slot_of(uint8_t* rdram, uint32_t record, uint32_t s) { return mem_u32(rdram, record + mem::combat_state::combatants + 4 * s); }
// The entries are 16-bit creature ids, with 0 ending the supply in BringInReinforcements. The
// index is not checked here; callers compare it with enemy_slots first.
uint32_t entry_of(uint8_t* rdram, uint32_t record, uint32_t i) {
    return mem_u16(rdram, mem_u32(rdram, record + mem::combat_state::encounter) + mem::fight_setup_record::enemies + 2 * i);
}

// A combatant with flag bit 6 set counts as fallen even while its character is not dead, so its
// slot can be refilled or emptied in the same way.
bool has_fallen(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return abi::call(IsDead, rdram, ctx, character_of(rdram, c)) != 0 || abi::call(CombatantFlagBit6, rdram, ctx, c) != 0;
}

// Deletes a fallen combatant with its character and AI record; the slot word is the caller's.
void delete_combatant(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    // The character is fetched first because the combatant holds the pointer to it. The
    // combatant's own block goes last, as FreeCombatAI still needs it.
    const uint32_t ch = character_of(rdram, c);
    abi::call(DeleteCharacter, rdram, ctx, ch);
    heap_free(rdram, ctx, ch, mem::lineup_tag, 0);
    abi::call(FreeCombatAI, rdram, ctx, c);
    heap_free(rdram, ctx, c, mem::lineup_tag, 0);
}

// The reserve index moves to the next listed creature (12 when none is left).
void next_reserve(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    mem_u8(rdram, record + mem::combat_state::next_reserve) = static_cast<uint8_t>(abi::call(
        NextEncounterEntry, rdram, ctx, mem_u32(rdram, record + mem::combat_state::encounter), mem_u8(rdram, record + mem::combat_state::next_reserve)));
}

// A reserve that refuses to join is marked gone on the screens' roster.
void refuse_reserve(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t id) {
    // Moving the index on means that a creature that refused is not asked again. The id was read
    // by the caller beforehand, so the roster call still names the right creature.
    next_reserve(rdram, ctx, record);
    abi::call_at(rdram, ctx, fn::CombatHudSkip, {id});
    mem_u32(rdram, record + mem::combat_state::reserve_refused) = 1;
}

// The footprint of a reserve: round(2 r s) with the reinforcements' half, at least 1.
uint32_t reserve_size(uint8_t* rdram, recomp_context* ctx, uint32_t id) {
    const uint32_t table = mem_u32(rdram, mem::entity_table);
    abi::call(GetEntityVisualField14, rdram, ctx, table, id);
    // Both lookups answer in f0, so the first result has to be saved before the second call.
    const float r = abi::f0(ctx);
    abi::call(GetIdVisualScale, rdram, ctx, table, id);
    const float s = abi::f0(ctx);
    // A radius of 1.0 at scale 1.5 gives 3 cells. A radius of 0.2 at scale 1.0 gives 0.4, which
    // rounds to 0 and is raised to 1 below.
    const uint8_t size = round_half_away(rdram, 2.0f * r * s, mem::reinforcement_half, mem::reinforcement_half);
    return size != 0 ? size : 1;
}

// Creates the reserve `id` in slot `s` on a free start cell of the enemy side.
uint32_t create_reserve(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t s, uint32_t id) {
    const uint32_t size = reserve_size(rdram, ctx, id);
    // Three bytes of emulated stack receive the cell and facing that ChooseFreeStartCell picks.
    // They must be read before the frame ends, which InitCombatant's argument list does.
    StackFrame locals(ctx, 0x10);
    const uint32_t x = locals.base(), y = x + 1, facing = x + 2;
    // The place within the enemy side, counted from 0: with 4 party slots, slot 6 gives 2.
    const uint32_t letter = (s - mem_u8(rdram, record + mem::combat_state::party_slots)) & 0xFFu;
    call_game(rdram, ctx, ChooseFreeStartCell, {record, x, y, facing, size, 0, 0, 1, letter, id});
    // Both blocks are taken under the tag with which delete_combatant and TeardownCombat free
    // them.
    const uint32_t c = heap_alloc(rdram, ctx, mem::combatant::size, mem::lineup_tag, 0);
    const uint32_t ch = heap_alloc(rdram, ctx, mem::character::size, mem::lineup_tag, 0);
    abi::call(NewCharacter, rdram, ctx, ch, id, 1);
    // The slot word must be set before SpawnCombatantActor, which finds the combatant through its
    // slot and returns at once if it is empty.
    mem_u32(rdram, record + mem::combat_state::combatants + 4 * s) = c;
    call_game(rdram, ctx, InitCombatant,
              {c, ch, 0xFFFFFFFFu, mem_u8(rdram, x), mem_u8(rdram, y), mem_u8(rdram, facing), size, 1, s});
    abi::call(SpawnCombatantActor, rdram, ctx, record, s);
    return c;
}

}  // namespace

// Replaces whatever actor the slot has with a new one built from the character's id: the old actor
// is taken down, the HUD is told, then the new one is spawned, scaled, placed and turned. The
// actor table entry is the link that FocusSlotActor and LookAtSlot use.
GAME_FUNC(SpawnCombatantActor) {
    const uint32_t record = abi::a0(ctx), slot = abi::a1(ctx) & 0xFFu;
    const uint32_t c = slot_of(rdram, record, slot);
    // The world calls this for every slot counted at set-up; an opening enemy excluded from the
    // fight leaves its slot empty, and an empty slot has no figure to make.
    if (c == 0) return;
    const uint32_t id = mem_u16(rdram, character_of(rdram, c) + mem::character::id);
    abi::call(CombatantTurnStep, rdram, ctx, c);
    const uint32_t entry = mem::combat_actor_table + 4 * slot;
    const uint32_t old = mem_u32(rdram, entry);
    // The old actor is detached from its slot and its effects before it is despawned, and the
    // entry is cleared so that nothing called before the new spawn finds the old pointer.
    if (old != 0) {
        abi::call_at(rdram, ctx, fn::func_8008AA68, {old, slot});
        abi::call_at(rdram, ctx, fn::EffectActorDetach, {old});
        abi::call_at(rdram, ctx, fn::DespawnActor, {old});
        mem_u32(rdram, entry) = 0;
    }
    // Party slots come first in the record, so every slot from party_slots upward belongs to the
    // enemy.
    const bool enemy = slot >= mem_u8(rdram, record + mem::combat_state::party_slots);
    abi::call_at(rdram, ctx, fn::CombatHudEnter, {id, slot, enemy ? 1u : 0u});
    const uint32_t n = abi::call(LookupDatabaseIndex, rdram, ctx, id, 0, 0) & 0xFFu;
    if (n == marked_index_a) abi::call_at(rdram, ctx, fn::SetMarkedCombatantA, {slot});
    if (n == marked_index_b) abi::call_at(rdram, ctx, fn::SetMarkedCombatantB, {slot});

    const uint32_t table = mem_u32(rdram, mem::entity_table);
    abi::call(GetEntityVisualField14, rdram, ctx, table, id);
    // Radius, x and y are kept as raw words because each of these calls returns its float in f0
    // and overwrites the one before.
    const uint32_t radius = recomp::fpr_word(ctx, 0);
    abi::call(Vec2GetX, rdram, ctx, c);
    const uint32_t x = recomp::fpr_word(ctx, 0);
    abi::call(Vec2GetY, rdram, ctx, c);
    const uint32_t y = recomp::fpr_word(ctx, 0);
    const uint32_t model = abi::call(GetIdModel, rdram, ctx, table, id);
    // Under the MIPS o32 convention two leading float arguments travel in f12 and f14, so the
    // first two integer places are only fillers and the later floats go as raw bits. The registers
    // are set last, since the calls above may change them.
    recomp::set_fpr_float(ctx, 12, word_float(radius));
    recomp::set_fpr_float(ctx, 14, word_float(x));
    const uint32_t a = abi::call_at(rdram, ctx, fn::SpawnActor, {0, 0, float_word(1.0f), y, model});
    mem_u32(rdram, entry) = a;

    mem_u16(rdram, a + mem::actor::timing_id) = static_cast<uint16_t>(id);
    mem_u16(rdram, a + mem::actor::database_index) = static_cast<uint16_t>(n);
    abi::call(GetIdVisualScale, rdram, ctx, table, id);
    const float s = abi::f0(ctx);
    recomp::store_f32(rdram, a + mem::actor::scale, s);
    // The effective size follows the scale: a height of 2.0 at scale 1.5 gives 3.0.
    recomp::store_f32(rdram, a + mem::actor::effective_size, recomp::load_f32(rdram, a + mem::actor::height) * s);
    mem_u8(rdram, a + mem::actor::alpha) = static_cast<uint8_t>(abi::call(GetIdOpacity, rdram, ctx, table, id));
    // Set for every actor, then taken back for the enemy side, which also gets its flag in the
    // actor's flag word.
    mem_u8(rdram, a + mem::actor::keep_code) = 1;
    if (enemy) {
        mem_u8(rdram, a + mem::actor::keep_code) = 0;
        mem_u16(rdram, a + mem::actor::flags) |= actor_enemy_side;
    }
    abi::call_at(rdram, ctx, fn::PlaceActor, {a, 0, 0, 0});
    abi::call(CopyFacingToActor, rdram, ctx, c);
    abi::call(AimActorAtCombatant, rdram, ctx, c);
    abi::call(SetDefaultAttackMode, rdram, ctx, c, 0);
}

// The slots past the last one in use are never looked at: the record's slot count is the
// line-up's, and a reserve only ever takes the slot of a fallen or missing enemy.
GAME_FUNC(BringInReinforcements) {
    const uint32_t record = abi::a0(ctx);
    mem_u32(rdram, record + mem::combat_state::reserve_refused) = 0;
    // The range test has to come first: an index of enemy_slots means that the supply is used up
    // and must not be used to read the list.
    const auto reserve_left = [&] {
        const uint32_t next = mem_u8(rdram, record + mem::combat_state::next_reserve);
        return next < mem::fight_setup_record::enemy_slots && entry_of(rdram, record, next) != 0;
    };
    // The loop below reads a slot and a reserve before it tests anything, so both must be known to
    // exist here.
    if (mem_u8(rdram, record + mem::combat_state::party_slots) >= mem_u8(rdram, record + mem::combat_state::slot_count) || !reserve_left()) return;
    uint32_t s = mem_u8(rdram, record + mem::combat_state::party_slots);
    do {
        const uint32_t c = slot_of(rdram, record, s);
        const uint32_t id = entry_of(rdram, record, mem_u8(rdram, record + mem::combat_state::next_reserve));
        if (c != 0) {
            // In this loop `continue` goes to the condition, which moves to the next slot. A
            // standing enemy is passed over and the same reserve is offered to the slot after it.
            if (!has_fallen(rdram, ctx, c)) continue;
            // Morale is only tested for a fallen enemy's slot; an empty slot takes the reserve
            // without it. After a refusal at slot 5 the fallen combatant stays there and the next
            // reserve is tried at slot 6.
            if (abi::call(CreatureMoraleFails, rdram, ctx, id) != 0) {
                refuse_reserve(rdram, ctx, record, id);
                continue;
            }
            // Has to be noted before the slot is refilled, because the leader is known only by
            // slot number and the newcomer would otherwise pass for it.
            if (mem_u32(rdram, record + mem::combat_state::leader_gone) == 0 && mem_u8(rdram, record + mem::combat_state::leader) == s)
                mem_u32(rdram, record + mem::combat_state::leader_gone) = 1;
            delete_combatant(rdram, ctx, c);
        }
        const uint32_t fresh = create_reserve(rdram, ctx, record, s, id);
        // Only now is the reserve used up; moving the index any later would offer the same
        // creature to the next slot as well.
        next_reserve(rdram, ctx, record);
        abi::call(CombatantSetFlags, rdram, ctx, fresh, mem::combatant::flag_reinforcement);
    } while (++s < mem_u8(rdram, record + mem::combat_state::slot_count) && reserve_left());
}

// Skips reserves until one is willing and leaves the index on it without creating it. If entry 7
// refuses and the next one, 9, agrees, the index ends at 9 and the answer is 1. Refusals are used
// up for good, and the answer is 0 once the list runs out.
GAME_FUNC(NextWillingReserve) {
    const uint32_t record = abi::a0(ctx);
    while (mem_u8(rdram, record + mem::combat_state::next_reserve) < mem::fight_setup_record::enemy_slots) {
        const uint32_t id = entry_of(rdram, record, mem_u8(rdram, record + mem::combat_state::next_reserve));
        if (abi::call(CreatureMoraleFails, rdram, ctx, id) == 0) {
            abi::ret(ctx, 1);
            return;
        }
        mem_u32(rdram, record + mem::combat_state::reserve_refused) = 1;
        abi::call_at(rdram, ctx, fn::CombatHudSkip, {id});
        next_reserve(rdram, ctx, record);
    }
    abi::ret(ctx, 0);
}

// The answer tells whether the slot is empty afterwards: 1 for one that was empty already or has
// just been cleared, 0 for a combatant still standing. The slot's actor is not touched here.
GAME_FUNC(RemoveFallenCombatant) {
    const uint32_t record = abi::a0(ctx), slot = abi::a1(ctx) & 0xFFu;
    const uint32_t c = slot_of(rdram, record, slot);
    if (c == 0) {
        abi::ret(ctx, 1);
        return;
    }
    if (!has_fallen(rdram, ctx, c)) {
        abi::ret(ctx, 0);
        return;
    }
    if (mem_u8(rdram, record + mem::combat_state::leader) == slot) mem_u32(rdram, record + mem::combat_state::leader_gone) = 1;
    delete_combatant(rdram, ctx, c);
    // delete_combatant leaves the slot word alone, so it is cleared here to keep later walks over
    // the slots from reaching freed memory.
    mem_u32(rdram, record + mem::combat_state::combatants + 4 * slot) = 0;
    abi::ret(ctx, 1);
}

// Each map needs its kind set before ComputeCombatantReach reads it. InitReachMap also clears the
// old focus, so only the combatant's remembered target, or else slot 0, can be restored. The
// current combatant must be set, as its fields are read.
GAME_FUNC(RefreshReachMaps) {
    const uint32_t record = abi::a0(ctx);
    const uint32_t c = mem_u32(rdram, record + mem::combat_state::current);
    abi::call(InitReachMap, rdram, ctx, record + mem::combat_state::weapon_reach, reach_weapon);
    abi::call(ComputeCombatantReach, rdram, ctx, record + mem::combat_state::weapon_reach, c);
    abi::call(InitReachMap, rdram, ctx, record + mem::combat_state::spell_reach, reach_spell);
    abi::call(ComputeCombatantReach, rdram, ctx, record + mem::combat_state::spell_reach, c);
}

GAME_FUNC(TeardownCombat) {
    const uint32_t record = abi::a0(ctx);
    abi::call(FreeTurnList, rdram, ctx, record + mem::combat_state::turns);
    const uint32_t party = mem_u32(rdram, mem::party_record);
    for (uint32_t i = 0; i < mem_u8(rdram, record + mem::combat_state::slot_count); i++) {
        const uint32_t c = slot_of(rdram, record, i);
        if (c == 0) continue;
        const uint32_t ch = character_of(rdram, c);
        bool member = false;
        // Membership goes by the character's address: a party member's character is the very block
        // that the party record points to.
        for (uint32_t k = 0; k < mem::party::member_slots; k++) member = member || mem_u32(rdram, party + 4 * k) == ch;
        if (member) {
            // A party member's character outlives the fight, so only its combatant and AI record
            // are freed; any other character is freed with all its effects.
            abi::call_at(rdram, ctx, fn::RebuildEquipmentEffects, {ch});
        } else {
            abi::call_at(rdram, ctx, fn::RemoveAllPotionEffects, {ch});
            abi::call_at(rdram, ctx, fn::FreeAllEffects, {ch});
            abi::call(DeleteCharacter, rdram, ctx, ch);
            heap_free(rdram, ctx, ch, mem::lineup_tag, 0);
            // The combatant lives a little longer than its character, so the pointer is cleared
            // before FreeCombatAI gets to see the combatant.
            mem_u32(rdram, c + mem::combatant::character) = 0;
        }
        abi::call(FreeCombatAI, rdram, ctx, c);
        heap_free(rdram, ctx, c, mem::lineup_tag, 0);
        mem_u32(rdram, record + mem::combat_state::combatants + 4 * i) = 0;
    }
    const uint32_t loot = mem_u32(rdram, record + mem::combat_state::loot);
    if (loot != 0) {
        // The container's deleting destructor: vtable entry 1, this-delta at +8, code at +0xC.
        const uint32_t entry = mem_u32(rdram, loot + mem::item_container::vtable) + mem::virtual_entry::size * container_destroy;
        // The delta is a signed 16-bit number and is widened with its sign before the addition: -8
        // gives an object address 8 bytes below the container.
        const uint32_t self = loot + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
        abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self, 3);
        // Cleared, like the text table below, so that a second teardown does not release it again.
        mem_u32(rdram, record + mem::combat_state::loot) = 0;
    }
    // The table was loaded by InitCombatRecord and belongs to the record.
    const uint32_t texts = mem_u32(rdram, record + mem::combat_state::texts);
    if (texts != 0) {
        abi::call_at(rdram, ctx, fn::FreeTextTable, {texts});
        mem_u32(rdram, record + mem::combat_state::texts) = 0;
    }
}

}  // namespace game
