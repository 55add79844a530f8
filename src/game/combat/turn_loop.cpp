// The turn loop: the next entry of the turn list (a new round when it is used up), the end of
// the fight when a side has nobody left standing, and the start of a fighter's turn: its
// message, the camera, the reach maps and the player's input or the AI's decision. Victory sets
// the encounter's game flags and gives the rewards; defeat shows its text.
#include "memory/prelude.h"
#include "characters/characters.h"
#include "combat/ai.h"
#include "combat/local.h"
#include "flags/flags.h"
#include "libs/printf/printf.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Drives the fight from one turn to the next. AdvanceTurn steps the index through the turn list,
// asks StartNewRound for a fresh list when it runs out, recounts the sides and tests for the end,
// and passes over entries that cannot act until one can. It then resets the per-turn values and
// hands that fighter to BeginCombatantTurn, which leaves the fight state on the player's or the
// AI's turn. The loop stops there until AdvanceTurn is called again, as EndCombatantTurn does.
// CheckCombatEnd leads to victory or defeat, working from counters that must be fresh.
uint32_t loop_record(uint8_t* rdram) { return record_of(rdram); }
uint32_t loop_slot(uint8_t* rdram, uint32_t record, uint32_t i) { return mem_u32(rdram, record + mem::combat_state::combatants + 4 * i); }
uint32_t loop_text(uint8_t* rdram, uint32_t record, uint32_t offset) {
    // Two steps: the record points to the text table, and the word at the byte offset in it is the
    // text's address.
    return mem_u32(rdram, mem_u32(rdram, record + mem::combat_state::texts) + offset);
}
bool loop_dead(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    return abi::call(IsDead, rdram, ctx, character_of(rdram, c)) != 0;
}
uint16_t loop_flags(uint8_t* rdram, uint32_t c) { return mem_u16(rdram, c + mem::combatant::flags); }

// Whether the encounter still lists a reserve at the reinforcement index.
bool reserve_pending(uint8_t* rdram, uint32_t record) {
    const uint32_t next = mem_u8(rdram, record + mem::combat_state::next_reserve);
    // Entries are 16 bits wide and zero means none: with next_reserve at 3, the half-word at
    // enemies + 6 decides. The range test comes first so that nothing past the last enemy slot is
    // read.
    return next < mem::fight_setup_record::enemy_slots && mem_u16(rdram, mem_u32(rdram, record + mem::combat_state::encounter) + mem::fight_setup_record::enemies + 2 * next) != 0;
}

// Formats the turn text at `offset` of the text table with the fighter's name.
void turn_text(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t offset, uint32_t name) {
    call_game(rdram, ctx, sprintf, {mem::text_buffer, loop_text(rdram, record, offset), name});
}

void both_reach_maps(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t c) {
    abi::call(ComputeCombatantReach, rdram, ctx, record + mem::combat_state::weapon_reach, c);
    abi::call(ComputeCombatantReach, rdram, ctx, record + mem::combat_state::spell_reach, c);
}

// A companion standing in for a party member asks the party's object (virtual slot 10) for
// the item it uses; -1 means the item is gone and the companion goes back to its weapon.
void companion_item(uint8_t* rdram, recomp_context* ctx, uint32_t c) {
    const uint32_t party = mem_u32(rdram, mem::party_record);
    const uint32_t object = mem_u32(rdram, party + mem::party::inventory);
    const uint32_t entry = mem_u32(rdram, object + mem::item_container::vtable) + mem::virtual_entry::size * companion_item_slot;
    // A virtual table entry carries a signed 16-bit adjustment beside the function address. It
    // must be added to the object's address to get the self pointer the function expects.
    const uint32_t self = object + static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, entry + mem::virtual_entry::delta)));
    const uint32_t r = abi::call(recomp::get_function(mem_u32(rdram, entry + mem::virtual_entry::function)), rdram, ctx, self,
                                 item_stock_type | mem_u8(rdram, c + mem::combatant::item_kind), object);
    if (r == 0xFFFFFFFFu) {
        mem_u8(rdram, c + mem::combatant::attack_mode) = mode_none;
        mem_u8(rdram, c + mem::combatant::item_value) = 0;
        const uint32_t k = abi::call(FindInFourSlots, rdram, ctx, party, mem_u16(rdram, character_of(rdram, c) + mem::character::id));
        // A low byte of 0xFF means the id was not found in the four slots, so there is no slot to
        // pass on.
        if ((k & 0xFFu) != 0xFFu) abi::call_at(rdram, ctx, fn::UnequipWeapon, {party, k & 0xFFu});
        abi::call(RefreshCombatantHeldModels, rdram, ctx, c);
    }
    mem_u8(rdram, c + mem::combatant::item_value) = static_cast<uint8_t>(r);
}

}  // namespace

GAME_FUNC(AdvanceTurn) {
    const uint32_t turns = abi::a0(ctx);
    abi::call_at(rdram, ctx, fn::CombatCameraClearPair, {});
    // Masking the lowest bit lets two neighbouring states match, and in either of them no further
    // turn is started.
    if ((mem_u8(rdram, mem::fight_state) & 0xFEu) == state_won) return;
    const uint32_t leader = mem_u32(rdram, mem_u32(rdram, mem::party_record));
    // The party record's first entry decides this alone: once that character is dead the fight
    // ends, even if others still stand.
    if (abi::call(IsDead, rdram, ctx, leader) != 0) {
        abi::call_at(rdram, ctx, fn::BeginFightEnding, {});
        return;
    }
    const uint32_t record = loop_record(rdram);
    // current still names the fighter of the turn before, so this must run before the loop
    // replaces it. It may be zero, which IdleSlotActor accepts.
    abi::call(IdleSlotActor, rdram, ctx, mem_u32(rdram, record + mem::combat_state::current));
    for (;;) {
        mem_u8(rdram, turns + mem::turn_order::index) += 1;
        // With a count of 5, index 4 is the last entry and 5 asks for a new round. BuildTurnOrder
        // puts the index back to 0, so the new list is read from its first entry without another
        // step.
        if (mem_u8(rdram, turns + mem::turn_order::index) >= mem_u8(rdram, turns + mem::turn_order::count)) {
            // A nonzero result means StartNewRound stopped before its upkeep and built no list, so
            // there is no turn to begin.
            if (abi::call(StartNewRound, rdram, ctx, turns) != 0) return;
        }
        abi::call(CountCombatSides, rdram, ctx, 0);
        // A reserve still to come counts as an enemy for the end test.
        const bool pending = reserve_pending(rdram, record);
        // With no enemy standing and one reserve to come, enemies_left goes from 0 to 1,
        // CheckCombatEnd lets the fight go on, and the count returns to 0 below.
        if (pending) {
            mem_u8(rdram, record + mem::combat_state::in_fight) += 1;
            mem_u8(rdram, record + mem::combat_state::enemies_left) += 1;
        }
        if (abi::call(CheckCombatEnd, rdram, ctx, 0) != 0) return;
        if (pending) {
            mem_u8(rdram, record + mem::combat_state::in_fight) -= 1;
            mem_u8(rdram, record + mem::combat_state::enemies_left) -= 1;
        }
        // A round whose list came out empty (only slow fighters on an ordinary round) has no
        // entry to read: the next pass starts another round.
        const uint32_t list = mem_u32(rdram, turns + mem::turn_order::list);
        // After an empty round the next pass raises the index to 1, which is past a count of 0.
        // StartNewRound then flips the alternate word, which is what lets speed class 0 into the
        // list.
        if (list == 0 || mem_u8(rdram, turns + mem::turn_order::count) == 0) continue;
        // The list holds one byte per action, a slot number and not an address, so a fighter with
        // several actions appears several times.
        const uint32_t slot = mem_u8(rdram, list + mem_u8(rdram, turns + mem::turn_order::index));
        const uint32_t c = loop_slot(rdram, record, slot);
        mem_u32(rdram, record + mem::combat_state::current) = c;
        if (c == 0) continue;
        abi::call(CombatantTurnStep, rdram, ctx, c);
        abi::call(StoreTurnStartPosition, rdram, ctx, c);
        abi::call(UpdateInFightFlag, rdram, ctx, c);
        // The list is fixed when the round starts, so a fighter that has since died or left still
        // has its entries and is skipped here. The tests follow UpdateInFightFlag so that they
        // read the flags as it leaves them.
        if (loop_dead(rdram, ctx, c) || (loop_flags(rdram, c) & mem::combatant::flag_in_fight) == 0 ||
            (loop_flags(rdram, c) & mem::combatant::flag_off_field) != 0)
            continue;
        abi::call(Vec2GetX, rdram, ctx, c);
        // The getter returns its float in register 0, and the raw bits are copied without
        // conversion. Each value must be stored before the next call reuses the register.
        mem_u32(rdram, record + mem::combat_state::look_x) = recomp::fpr_word(ctx, 0);
        abi::call(Vec2GetY, rdram, ctx, c);
        mem_u32(rdram, record + mem::combat_state::look_y) = recomp::fpr_word(ctx, 0);
        abi::call(ResetCombatantsForTurn, rdram, ctx, turns);
        abi::call(BeginCombatantTurn, rdram, ctx, turns, c, slot);
        // The clock moves only for a turn that really begins; entries skipped above cost no time.
        abi::call(AdvanceClockTurn, rdram, ctx, mem_u32(rdram, mem::clock_record));
        if (mem_u32(rdram, record + mem::combat_state::reserve_refused) != 0)
            abi::call_at(rdram, ctx, fn::CombatPanelShowText, {loop_text(rdram, record, tx_reserve_refused)});
        return;
    }
}

GAME_FUNC(BeginCombatantTurn) {
    const uint32_t c = abi::a1(ctx), slot = abi::a2(ctx) & 0xFFu;
    const uint32_t record = loop_record(rdram);
    const uint32_t actor = actor_of(rdram, c);
    if (actor != 0) {
        abi::call_at(rdram, ctx, fn::SetCurrentActor, {actor});
        abi::call(PlaceSetPosition, rdram, ctx, mem::camera_rig, actor + mem::actor::position);
    }
    const uint32_t name = fighter_name(rdram, c);
    // The flag is cleared once its text is made, so a reinforcement is announced as such on its
    // first turn only.
    if ((loop_flags(rdram, c) & mem::combatant::flag_reinforcement) == 0) {
        turn_text(rdram, ctx, record, tx_turn, name);
    } else {
        turn_text(rdram, ctx, record, tx_reinforcement_turn, name);
        abi::call(CombatantClearFlags, rdram, ctx, c, mem::combatant::flag_reinforcement);
    }
    // Every text goes to the same buffer, so the stance text replaces the one written above, and
    // one message is shown.
    if (abi::call(CombatantFlagBit2, rdram, ctx, c) != 0) turn_text(rdram, ctx, record, tx_stance_turn, name);
    abi::call(ShowCombatMessage, rdram, ctx, record, mem::text_buffer, 0);
    abi::call(MoveCombatantCellToActor, rdram, ctx, c);
    abi::call(StoreTurnStartPosition, rdram, ctx, c);
    abi::call_at(rdram, ctx, fn::PlaceMoveRing, {c});
    abi::call(AimActorAtCombatant, rdram, ctx, c);

    const uint32_t ai = mem_u32(rdram, c + mem::combatant::ai);
    // Having an AI record is not enough: without the ai_drives_turns bit the fighter is still
    // played by hand.
    if (ai == 0 || (mem_u8(rdram, ai + mem::ai_record::flags) & ai_drives_turns) == 0) {
        // This can drop the fighter out of item mode, so it runs before the reach maps are worked
        // out.
        if (mem_u8(rdram, c + mem::combatant::attack_mode) == mode_item) companion_item(rdram, ctx, c);
        both_reach_maps(rdram, ctx, record, c);
        mem_u8(rdram, mem::fight_state) = state_party_turn;
        mem_u8(rdram, mem::fight_follow_up) = state_party_turn;
        return;
    }
    // Zero only for the leader itself while leader_gone is zero. With leader 4, slot 4 gives 0 and
    // slot 5 gives 1; once the leader is gone everyone gets 1.
    const uint32_t flag = mem_u32(rdram, record + mem::combat_state::leader_gone) != 0 ? 1u : (mem_u8(rdram, record + mem::combat_state::leader) != slot ? 1u : 0u);
    abi::call(CombatantMoraleCheck, rdram, ctx, c, flag);
    mem_u8(rdram, mem::fight_state) = state_ai_turn;
    mem_u8(rdram, mem::fight_follow_up) = state_ai_turn;
    if (abi::call(HasBit4AndReady, rdram, ctx, ai) == 0) both_reach_maps(rdram, ctx, record, c);
}

GAME_FUNC(ResetCombatantsForTurn) {
    const uint32_t record = loop_record(rdram);
    // Covers every filled slot and not just the fighter about to act, so damage and healing noted
    // in the last turn are gone for all of them.
    for (uint32_t i = 0; i < mem_u8(rdram, record + mem::combat_state::slot_count); i++) {
        const uint32_t c = loop_slot(rdram, record, i);
        if (c == 0) continue;
        abi::call(MoveCombatantCellToActor, rdram, ctx, c);
        mem_u8(rdram, c + mem::combatant::last_damage) = 0;
        mem_u8(rdram, c + mem::combatant::last_healing) = 0;
        const uint32_t actor = actor_of(rdram, c);
        if (actor != 0) abi::call_at(rdram, ctx, fn::ActorClearFlags, {actor, turn_actor_flags});
    }
}

GAME_FUNC(IdleSlotActor) {
    const uint32_t c = abi::a0(ctx);
    // The null test must stay first, since the other two read through the address.
    if (c == 0 || loop_dead(rdram, ctx, c) || (loop_flags(rdram, c) & mem::combatant::flag_off_field) != 0) return;
    const uint32_t actor = actor_of(rdram, c);
    if (actor != 0) abi::call_at(rdram, ctx, fn::ActorClearTarget, {actor});
}

// Rebuilds the three counters from nothing instead of trusting the steps made as fighters fell or
// left. Two party members and three hostile creatures, one of them dead, give party_left 2,
// enemies_left 2 and in_fight 4. The side comes from the hostile flag, not from the slot number.
GAME_FUNC(CountCombatSides) {
    const uint32_t record = loop_record(rdram);
    mem_u8(rdram, record + mem::combat_state::enemies_left) = 0;
    mem_u8(rdram, record + mem::combat_state::party_left) = 0;
    mem_u8(rdram, record + mem::combat_state::in_fight) = 0;
    for (uint32_t i = 0; i < mem_u8(rdram, record + mem::combat_state::slot_count); i++) {
        const uint32_t c = loop_slot(rdram, record, i);
        if (c == 0) continue;
        const uint16_t flags = loop_flags(rdram, c);
        if ((flags & mem::combatant::flag_off_field) != 0 || (flags & mem::combatant::flag_in_fight) == 0 || loop_dead(rdram, ctx, c)) continue;
        mem_u8(rdram, record + mem::combat_state::in_fight) += 1;
        mem_u8(rdram, record + ((flags & mem::combatant::flag_hostile) != 0 ? mem::combat_state::enemies_left : mem::combat_state::party_left)) += 1;
    }
}

GAME_FUNC(CheckCombatEnd) {
    const uint32_t record = loop_record(rdram);
    // The party is tested first, so if both sides are down at once the result is defeat. The 1
    // returned tells AdvanceTurn to begin no turn.
    if (mem_u8(rdram, record + mem::combat_state::party_left) == 0) {
        abi::call(CombatDefeat, rdram, ctx);
        abi::ret(ctx, 1);
    } else if (mem_u8(rdram, record + mem::combat_state::enemies_left) == 0) {
        abi::call(CombatVictory, rdram, ctx);
        abi::ret(ctx, 1);
    } else {
        abi::ret(ctx, 0);
    }
}

GAME_FUNC(CombatDefeat) {
    const uint32_t record = loop_record(rdram);
    mem_u8(rdram, mem::fight_state) = state_lost;
    abi::call_at(rdram, ctx, fn::BeginFightEnding, {});
    // The state and the ending are already set by now; without a current combatant only the texts
    // are left out.
    if (mem_u32(rdram, record + mem::combat_state::current) == 0) return;
    abi::call(ShowCombatMessage, rdram, ctx, record, loop_text(rdram, record, tx_defeat), 0);
    if (mem_u8(rdram, mem::fight_scripted_end) == 0) return;
    abi::call_at(rdram, ctx, fn::CombatPanelShowText, {loop_text(rdram, record, tx_defeat_panel)});
    abi::call_at(rdram, ctx, fn::CombatPanelShowSpeaker, {entity_type | mem_u8(rdram, mem::first_character)});
}

GAME_FUNC(CombatVictory) {
    const uint32_t record = loop_record(rdram);
    // Flags and rewards come before the early returns below, so the scripted encounter gets them
    // too and goes without the message only.
    abi::call(SetEncounterFlags, rdram, ctx, 0);
    abi::call(GrantCombatRewards, rdram, ctx, record);
    mem_u8(rdram, mem::fight_state) = state_won;
    mem_u16(rdram, mem::fade_state) = 1;
    if (mem_u32(rdram, record + mem::combat_state::current) == 0) return;
    if (mem_u16(rdram, mem_u32(rdram, record + mem::combat_state::encounter) + mem::fight_setup_record::number) == mem::fight_setup_record::scripted_number) return;
    abi::call(ShowCombatMessage, rdram, ctx, record, loop_text(rdram, record, tx_victory), 0);
}

// The flags are the encounter record's at its fixed address, as the world fills it.
GAME_FUNC(SetEncounterFlags) {
    struct Pair {
        uint8_t index;
        uint16_t flag;
    };
    static constexpr Pair kinds[] = {{168, 154},  {171, 3204}, {173, 458},  {175, 3738}, {176, 3737}, {177, 3736},
                                     {178, 3735}, {179, 3734}, {180, 3733}, {181, 3739}, {186, 533}};
    for (uint32_t i = 0; i < opening_entries; i++) {
        const uint32_t id = mem_u16(rdram, mem::fight_setup + mem::fight_setup_record::enemies + 2 * i);
        if (id == 0) continue;
        const uint32_t n = lookup(rdram, ctx, id);
        // Each index occurs once in the table, so an entry sets at most one flag: a lookup result
        // of 173 sets flag 458. Two entries with the same id just set it to 1 twice.
        for (const Pair& p : kinds)
            if (p.index == n) abi::call(SetGameFlag, rdram, ctx, p.flag, 1);
    }
}

}  // namespace game
