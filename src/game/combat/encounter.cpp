// A fight's set-up from its encounter: the list of creature ids (the opening enemies first,
// then the reserves) with its small helpers, the encounter flag the creatures and the key set,
// the party items that set the spacing of the AI's scoring, the map's exits, and SetupCombat,
// which builds the line-up, the grid and the first round's turn order.
#include "memory/prelude.h"
#include "combat/local.h"
#include "combat/hooks.h"
#include "libs/printf/printf.h"
#include "memory/memory.h"

namespace game {

using namespace combat;

namespace {

// Entries are 16-bit ids, so entry 3 lies 6 bytes after the first. An id of 0 marks an empty
// entry.
uint32_t entry_at(uint32_t encounter, uint32_t i) { return encounter + mem::fight_setup_record::enemies + 2 * i; }

uint32_t party_of(uint8_t* rdram) { return mem_u32(rdram, mem::party_record); }

// The encounter of the fight in progress.
uint32_t encounter_of(uint8_t* rdram) { return mem_u32(rdram, record_of(rdram) + mem::combat_state::encounter); }

}  // namespace

// Counts filled entries, not the position of the last one, so gaps do not matter: ids at entries 0
// and 2 give 2. Reserves are not looked at.
GAME_FUNC(CountEncounterEnemies) {
    const uint32_t encounter = abi::a0(ctx);
    uint32_t n = 0;
    for (uint32_t i = 0; i < opening_entries; i++)
        if (mem_u16(rdram, entry_at(encounter, i)) != 0) n++;
    abi::ret(ctx, n);
}

// Returns the position plus one, leaving 0 free to mean that the guest is not there; SetupCombat
// takes the one off again.
GAME_FUNC(FindGuestInEncounter) {
    const uint32_t encounter = abi::a0(ctx);
    const uint32_t guest = entity_type | mem_u8(rdram, mem::guest_number);
    uint32_t found = 0;
    for (uint32_t i = 0; i < opening_entries && found == 0; i++)
        if (mem_u16(rdram, entry_at(encounter, i)) == guest) found = i + 1;
    abi::ret(ctx, found);
}

// The scan starts after i in 16 bits, so 0xFFFF starts at entry 0.
GAME_FUNC(NextEncounterEntry) {
    const uint32_t encounter = abi::a0(ctx);
    uint32_t j = (abi::a1(ctx) + 1) & 0xFFFFu;
    for (; j < mem::fight_setup_record::enemy_slots; j++)
        if (mem_u16(rdram, entry_at(encounter, j)) != 0) break;
    // Entry 0 is a valid answer, so a separate value reports that no filled entry is left.
    abi::ret(ctx, j < mem::fight_setup_record::enemy_slots ? j : no_entry);
}

// Closes the gaps in place and keeps the order of the ids, which keeps opening enemies ahead of
// reserves. A, 0, B, 0, C becomes A, B, C, 0, 0: the pass at the first gap moves everything, and
// later passes find nothing more to move.
GAME_FUNC(CompactEncounterList) {
    const uint32_t encounter = abi::a0(ctx);
    for (uint32_t j = 0; j + 1 < mem::fight_setup_record::enemy_slots; j++) {
        if (mem_u16(rdram, entry_at(encounter, j)) != 0) continue;
        uint32_t to = j;
        for (uint32_t k = j + 1; k < mem::fight_setup_record::enemy_slots; k++) {
            uint16_t& from = mem_u16(rdram, entry_at(encounter, k));
            if (from == 0) continue;
            // The target index is always below k, so a move never overwrites an id that has not
            // been read yet. Clearing the source afterwards prevents a duplicate.
            mem_u16(rdram, entry_at(encounter, to++)) = from;
            from = 0;
        }
    }
}

// Items are tried in table order and the first one held with a value other than 0 decides, so an
// earlier item takes precedence over a later one. Holding none gives 0.
GAME_FUNC(PartyItemValue) {
    const uint32_t inventory = mem_u32(rdram, party_of(rdram) + mem::party::inventory);
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4 && value == 0; i++)
        if (abi::call_at(rdram, ctx, fn::HasId, {inventory, spacing_items[i]}) != 0) value = spacing_values[i];
    abi::ret(ctx, value);
}

// The kinds that clear the flag are a local list of the function, read up to its end byte.
GAME_FUNC(ApplyEncounterCreatureFlag) {
    const uint32_t index = lookup(rdram, ctx, abi::a0(ctx) & 0xFFFFu);
    StackFrame locals(ctx, 0x20);
    const uint32_t kinds = locals.base() + 0x10;
    copy_local(rdram, kinds, mem::flag_clearing_kinds, flag_clearing_kind_bytes);
    // Reaches the encounter through the combat record, so SetupCombat must have stored the pointer
    // there first.
    uint8_t& flag = mem_u8(rdram, encounter_of(rdram) + mem::fight_setup_record::placed);
    // The setting kind is tested before the list. A creature that is neither this kind nor on the
    // list leaves the flag as it was.
    if (index == flag_setting_kind) {
        flag = 1;
        return;
    }
    for (uint32_t i = 0; i < flag_clearing_kind_bytes; i++) {
        const uint32_t kind = mem_u8(rdram, kinds + i);
        if (kind == 0xFF) break;
        if (kind == index) {
            flag = 0;
            break;
        }
    }
}

GAME_FUNC(ApplyEncounterKeyFlag) {
    const uint32_t key = abi::a0(ctx) & 0xFFFFu;
    StackFrame locals(ctx, 0x20);
    const uint32_t keys = locals.base() + 0x10;
    copy_local(rdram, keys, mem::encounter_keys, 4 * encounter_key_entries);
    for (uint32_t i = 0; i < encounter_key_entries; i++) {
        // Each entry takes four bytes, with the key in the first two and the new flag value in the
        // last. The first match wins, and a key that is not listed changes nothing.
        const uint32_t k = mem_u16(rdram, keys + 4 * i);
        if (k == 0xFFFF) break;
        if (k == key) {
            mem_u8(rdram, encounter_of(rdram) + mem::fight_setup_record::placed) = mem_u8(rdram, keys + 4 * i + 3);
            break;
        }
    }
}

// Ids of a type other than 2 are excluded without a lookup. For type 2 the index decides: 86 is
// excluded, 87 and 145 are not.
GAME_FUNC(IsExcludedFromEncounter) {
    const uint32_t id = abi::a0(ctx) & 0xFFFFu;
    uint32_t excluded = 1;
    if (id_type(id) == 2) {
        // Read as signed, so a negative index falls into none of the ranges and counts as not
        // excluded.
        const int32_t index = static_cast<int32_t>(lookup(rdram, ctx, id));
        excluded = (index >= 0 && index <= 86) || (index >= 130 && index <= 144) || (index >= 146 && index <= 150);
    }
    abi::ret(ctx, excluded);
}

// A missing exit is no error: the names are asked for without the must-exist flag.
GAME_FUNC(FindExitPoints) {
    const uint32_t record = abi::a0(ctx);
    const uint32_t format = combat_text(rdram, record, text_exit);
    StackFrame locals(ctx, 0x130);
    const uint32_t name = locals.base() + 0x10;
    uint32_t found = 0;
    // Tries the numbered names from 0 up and stops at the first that exists on the map, since one
    // exit is enough to allow fleeing.
    for (uint32_t i = 0; i < exit_points && found == 0; i++) {
        call_game(rdram, ctx, sprintf, {name, format, i});
        if (abi::call_at(rdram, ctx, fn::FindRefPointByName, {mem_u32(rdram, mem::current_map), name, 0}) != 0) found = 1;
    }
    mem_u32(rdram, record + mem::combat_state::can_flee) = found;
}

// The opening enemies are the entries before the first reserve once the guest has left the
// list and it is compacted; the creators make them, the reinforcements later the reserves.
GAME_FUNC(SetupCombat) {
    const uint32_t record = abi::a0(ctx), encounter = abi::a1(ctx);
    const uint32_t party = party_of(rdram);
    // Stored before anything else because encounter_of, and with it both flag functions, reads the
    // encounter from here.
    mem_u32(rdram, record + mem::combat_state::encounter) = encounter;
    mem_u8(rdram, record + mem::combat_state::enemy_slots) = 0;
    mem_u8(rdram, record + mem::combat_state::party_slots) = mem_u8(rdram, party + mem::party::member_count);
    mem_u8(rdram, record + mem::combat_state::enemy_slots) = static_cast<uint8_t>(abi::call(CountEncounterEnemies, rdram, ctx, encounter));

    uint32_t guest = 0;
    const uint32_t g = abi::call(FindGuestInEncounter, rdram, ctx, encounter);
    // Moves the guest from the enemies to the party: three opening entries including the guest and
    // a party of four become two enemies and five party slots. The emptied entry leaves a gap that
    // the compaction closes.
    if (g != 0) {
        mem_u8(rdram, record + mem::combat_state::enemy_slots) -= 1;
        mem_u16(rdram, entry_at(encounter, g - 1)) = 0;
        mem_u8(rdram, record + mem::combat_state::party_slots) += 1;
        guest = entity_type | mem_u8(rdram, mem::guest_number);
    }
    // Has to run after the guest's entry is cleared and before the reserve search, which takes the
    // enemy count minus one as the index of the last opening enemy. With two enemies the search
    // starts at entry 2; with none, 0 - 1 wraps to 0xFFFF and it starts at entry 0.
    abi::call(CompactEncounterList, rdram, ctx, encounter);
    mem_u8(rdram, record + mem::combat_state::next_reserve) = static_cast<uint8_t>(abi::call(
        NextEncounterEntry, rdram, ctx, encounter, (mem_u8(rdram, record + mem::combat_state::enemy_slots) - 1u) & 0xFFFFu));

    mem_u8(rdram, record + mem::combat_state::stance_level) = 0;
    mem_u8(rdram, record + mem::combat_state::ai_target) = 0;
    mem_u32(rdram, record + mem::combat_state::first_fall) = 0;
    mem_u32(rdram, record + mem::combat_state::leader_gone) = 0;
    mem_u8(rdram, record + mem::combat_state::slot_count) =
        static_cast<uint8_t>(mem_u8(rdram, record + mem::combat_state::party_slots) + mem_u8(rdram, record + mem::combat_state::enemy_slots));
    mem_u8(rdram, record + mem::combat_state::sky) = mem_u8(rdram, mem_u32(rdram, mem::clock_record) + mem::world_clock::phase);
    mem_u8(rdram, record + mem::combat_state::spacing) = static_cast<uint8_t>(abi::call(PartyItemValue, rdram, ctx));
    mem_u32(rdram, record + mem::combat_state::experience) = 0;
    mem_u32(rdram, record + mem::combat_state::gold) = 0;

    // InitCombatant marks footprints in this same grid, so it has to be set up before any
    // combatant is placed.
    abi::call(InitCombatGrid, rdram, ctx, record + mem::combat_state::grid, mem_u8(rdram, encounter + mem::fight_setup_record::battleground));
    uint32_t t = 0;
    // Stays 0 for encounters of any other kind; the three placement calls below all receive it.
    if (mem_u8(rdram, encounter + mem::fight_setup_record::kind) == 2) t = abi::call_at(rdram, ctx, fn::RangerCheckPaid, {party}) & 0xFFu;
    // The placements form a chain: the party's result is handed to the guest's, and the guest's to
    // the enemies' and kept as leader. The guest call therefore runs even when guest is 0.
    const uint32_t n = abi::call(PlacePartyCombatants, rdram, ctx, t);
    const uint32_t m = abi::call(PlaceGuestCombatant, rdram, ctx, guest, n & 0xFFFFu, t);
    mem_u8(rdram, record + mem::combat_state::leader) = static_cast<uint8_t>(m);
    abi::call(PlaceEnemyCombatants, rdram, ctx, m & 0xFFFFu, t);
    abi::call(FindExitPoints, rdram, ctx, record);

    hooks::combat::morva_combat_round(0);

    // Reset before the call, which receives the turn record that holds this field.
    mem_u32(rdram, record + mem::combat_state::turns + mem::turn_order::alternate) = 0;
    abi::call(BuildTurnOrder, rdram, ctx, record + mem::combat_state::turns);
    // The view starts at the current combatant. Both getters return in the same float register, so
    // x has to be stored before y is fetched.
    const uint32_t current = mem_u32(rdram, record + mem::combat_state::current);
    abi::call(Vec2GetX, rdram, ctx, current);
    recomp::store_f32(rdram, record + mem::combat_state::look_x, abi::f0(ctx));
    abi::call(Vec2GetY, rdram, ctx, current);
    recomp::store_f32(rdram, record + mem::combat_state::look_y, abi::f0(ctx));
    // Writes the same byte as ApplyEncounterCreatureFlag. Coming last, a listed encounter number
    // overrides whatever the set-up left there.
    abi::call(ApplyEncounterKeyFlag, rdram, ctx, mem_u16(rdram, encounter + mem::fight_setup_record::number));
}

}  // namespace game
