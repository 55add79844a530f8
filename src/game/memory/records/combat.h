#pragma once
// Record layouts of a fight: the combat state record (one per fight, its address in the word
// mem::combat_record), its turn-order record, grid and reach maps, the combatant record and its
// AI record; the world's terrain record a fight's arena is measured on; the database rows a
// fight reads (loot rows; the creatures' rows are mem::character_row in records/characters.h).
// The fight request (one, at mem::fight_setup) the map fills and the fight is set up from, and
// the encounter description its enemy group is rolled from (a creature placement's kind data
// at map_object::data, or a region fight's on the stack).
// Field offsets and sizes; u8 unless stated.
#include <cstdint>

namespace game::mem {

// The fight request (46 bytes, at mem::fight_setup; the combat state's word `encounter` points
// at it while the fight lasts).
namespace fight_setup_record {
inline constexpr uint32_t size = 46;
inline constexpr uint32_t enemies = 0x00;           // u16[enemy_slots]: creature ids, 0 an empty entry
inline constexpr uint32_t enemy_slots = 12;         // the first four the opening enemies, the rest reserves
inline constexpr uint32_t field = 0x18;             // u16: the encounter field, the victory's extra loot id
inline constexpr uint32_t number = 0x1A;            // u16: the encounter number (its game flag), 0 a random one
inline constexpr uint32_t chart = 0x1C;             // 1: the fight is charted on the map after a victory
inline constexpr uint32_t placement = 0x1E;         // u16: the placement object's index in its section
inline constexpr uint32_t map = 0x20;               // u16: the map id
inline constexpr uint32_t section_x = 0x22, section_z = 0x24;  // u16: the section's indexes
inline constexpr uint32_t kind = 0x26;              // 2 a region fight (the ranger's fee is asked)
inline constexpr uint32_t battleground = 0x27;      // the battleground kind, 0 to 27
inline constexpr uint32_t formation = 0x28;         // the start points' formation
inline constexpr uint32_t placed = 0x29;            // 1 a placed fight; the encounter's creature and key flag
inline constexpr uint32_t trigger = 0x2A;           // u16: the encounter object's trigger flag id
inline constexpr uint32_t trigger_flags = 0x2C;     // u16: the encounter object's flags
inline constexpr uint16_t scripted_number = 978;    // the number of the scripted encounter with rules of its own
}  // namespace fight_setup_record

// An encounter description (56 bytes): up to eight creature kinds, each {u16 id (0 none), u8
// least, u8 most}, the encounter field and the group's total bounds.
namespace encounter_data {
inline constexpr uint32_t size = 56;
inline constexpr uint32_t entries = 0x00, entry_count = 8, entry_size = 4;
inline constexpr uint32_t entry_least = 0x02, entry_most = 0x03;  // of an entry
inline constexpr uint32_t field = 0x22;             // u16: copied to fight_setup_record::field
inline constexpr uint32_t least = 0x28, most = 0x2A;  // u16: the group's least and most total
}  // namespace encounter_data

// The turn-order record (at combat state + 0x30): entry count, current entry, the
// alternate-round flag (word) and the list (word: one slot byte per entry on the game heap, 0
// when none).
namespace turn_order {
inline constexpr uint32_t count = 0x0, index = 0x1, alternate = 0x4, list = 0x8;
}  // namespace turn_order

// The combat state record: one fight, 0x544C bytes on the game heap.
namespace combat_state {
inline constexpr uint32_t size = 0x544C;
// The line-up.
inline constexpr uint32_t sky = 0x00;               // the sky state at set-up
inline constexpr uint32_t slot_count = 0x01;        // combatant slots in use
inline constexpr uint32_t in_fight = 0x02, party_slots = 0x03, party_left = 0x04, enemy_slots = 0x05,
                          enemies_left = 0x06, next_reserve = 0x07;
inline constexpr uint32_t first_fall = 0x08, leader_gone = 0x0C;  // words
inline constexpr uint32_t leader = 0x10, leader_byte = 0x11, spacing = 0x12;
inline constexpr uint32_t stance_level = 0x13;
inline constexpr uint32_t ai_target = 0x14;
inline constexpr uint32_t look_x = 0x18, look_y = 0x1C;      // f32
inline constexpr uint32_t gold = 0x20, experience = 0x24;    // words
inline constexpr uint32_t encounter = 0x28;                  // word: the encounter record
// Turns.
inline constexpr uint32_t current = 0x2C;                    // word: the combatant whose turn it is
inline constexpr uint32_t turns = 0x30;                      // the turn-order record
inline constexpr uint32_t alternate = turns + turn_order::alternate;  // word: toggled each round
// The combat grid (0x4E28 bytes), and the word the world's fight holds a message by, inside it.
inline constexpr uint32_t grid = 0x3C;
inline constexpr uint32_t holding = 0x43C;                   // word: non-zero while a message is held
// The two reach maps (0xA8 bytes each) and their marks, one word per combatant.
inline constexpr uint32_t weapon_reach = 0x4E64, spell_reach = 0x4F0C;
inline constexpr uint32_t marks_a = 0x4EAC, marks_b = 0x4F54;
inline constexpr uint32_t loot = 0x4FB4;                     // word: the loot container, 0 when none
inline constexpr uint32_t notice = 0x4FB8;                   // word: the fight's open notice widget
inline constexpr uint32_t walk_wait = 0x4FBC;                 // word: the AI walk's countdown in ticks
inline constexpr uint32_t texts = 0x4FC0;                    // word: the combat text table
// The three message lines (char[256] each) and their bits.
inline constexpr uint32_t message = 0x4FC4, pending = 0x50C4, next = 0x51C4;
inline constexpr uint32_t message_size = 256;
inline constexpr uint32_t message_bits = 0x52C4;             // word
inline constexpr uint32_t next_message_waits = 0x4;          // bit of message_bits: the next line waits
// The world's fight: a counter of its phases (ticks, frames or turns) and a tick timer.
inline constexpr uint32_t fight_counter = 0x52C8, tick_timer = 0x52CC;  // words
inline constexpr uint32_t combatants = 0x52D0;               // 18 words by slot, 0 for an empty slot
inline constexpr uint32_t max_slots = 18;
inline constexpr uint32_t flight_origin = 0x5318;            // f32[2]
inline constexpr uint32_t path = 0x5320;                     // the AI path's waypoints {u8 x, u8 y}
inline constexpr uint32_t reserve_refused = 0x543C, can_flee = 0x5440;  // words
inline constexpr uint32_t impact_x = 0x5444, impact_y = 0x5445;
inline constexpr uint32_t counter = 0x5448;                  // word
}  // namespace combat_state

// The combat grid (0x4E28 bytes, at combat state + 0x3C): a terrain layer and a visited layer
// of one byte per cell, cell (x, y) at x * stride + y, then the sizes.
namespace combat_grid {
inline constexpr uint32_t size = 0x4E28, stride = 100;
inline constexpr uint32_t terrain = 0x0000;         // u8[10000]: ground height, bit 0x80 blocked
inline constexpr uint32_t visited = 0x2710;         // u8[10000]: the path finder's marks
inline constexpr uint32_t area = 0x4E20;            // u16: width x height
inline constexpr uint32_t width = 0x4E22, height = 0x4E23, half_width = 0x4E24, half_height = 0x4E25;
inline constexpr uint32_t diagonal = 0x4E26;        // the integer part of the diagonal's length
inline constexpr uint32_t spare = 0x4E27;           // the byte no game code uses; the terrain copy's mark
}  // namespace combat_grid

// The combatant record: 140 bytes, one per fighter.
namespace combatant {
inline constexpr uint32_t size = 140;
inline constexpr uint32_t x = 0x00, y = 0x04, turn_x = 0x08, turn_y = 0x0C;  // f32, cells
inline constexpr uint32_t target = 0x10;            // s32: remembered target slot, -1 none
inline constexpr uint32_t direction = 0x14;
inline constexpr uint32_t facing_x = 0x18, facing_y = 0x1C;  // f32, unit facing vector
inline constexpr uint32_t actor_slot = 0x20;
inline constexpr uint32_t moves = 0x21;             // cells of movement this turn
inline constexpr uint32_t changes = 0x22;
inline constexpr uint32_t footprint = 0x23;         // the size marked on the grid
inline constexpr uint32_t return_mode = 0x24, attack_mode = 0x25, item_value = 0x26, item_kind = 0x27;
inline constexpr uint32_t absorb = 0x28, last_damage = 0x29, last_healing = 0x2A;
inline constexpr uint32_t flags = 0x2C;             // u16
// Bits of flags.
inline constexpr uint16_t flag_readied = 0x0001;    // acted this turn: a cast keeps the level it rolled
inline constexpr uint16_t flag_in_fight = 0x0002;   // set at creation, kept up to date while it fights
inline constexpr uint16_t flag_stance = 0x0004;     // in a stance: one cell of movement at turn start
inline constexpr uint16_t flag_restless = 0x0008;   // moved or turned too often this round
inline constexpr uint16_t flag_hostile = 0x0010;    // the party's enemy
inline constexpr uint16_t flag_creature = 0x0020;   // not a party member
inline constexpr uint16_t flag_off_field = 0x0040;  // left the field
inline constexpr uint16_t flag_engaged = 0x0080;    // an enemy in reach at turn start
inline constexpr uint16_t help_mode_a = 0x0100, help_mode_b = 0x0200;  // the action helps the own side
inline constexpr uint16_t flag_reinforcement = 0x0400;  // cleared when its turn begins
inline constexpr uint32_t kind_a = 0x30, factor_a = 0x34, kind_b = 0x38, factor_b = 0x3C;  // factors f32
inline constexpr uint32_t character = 0x40;         // word
inline constexpr uint32_t ai = 0x44;                // word: the 28-byte AI record, 0 for party members
inline constexpr uint32_t list_flag = 0x84;         // word
inline constexpr uint32_t attach_0 = 0x88, attach_1 = 0x89, held_pose = 0x8A;
}  // namespace combatant


// A reach map (0xA8 bytes, two in the combat state record): who can be reached, who is
// selected, the cursor order, then the counts and the focus.
namespace reach_map {
inline constexpr uint32_t size = 0xA8;
inline constexpr uint32_t candidates = 0x00, selected = 0x48;  // one word per combatant slot
inline constexpr uint32_t order = 0x90;                        // slot bytes in cursor order
inline constexpr uint32_t kind = 0xA2, count = 0xA3, selected_count = 0xA4, limit = 0xA5, focus = 0xA6, cursor = 0xA7;
}  // namespace reach_map

// The combat AI record (28 bytes, at combatant + 0x44) of a game-steered combatant.
namespace ai_record {
inline constexpr uint32_t size = 28;
inline constexpr uint32_t weapon = 0x00;            // word: the natural weapon
inline constexpr uint32_t preference = 0x04, target = 0x05, row_byte = 0x06, weapon_preference = 0x07;
inline constexpr uint32_t behaviour = 0x08, flags = 0x09;
inline constexpr uint32_t spells = 0x0A, spell_count = 5;      // spell indexes
inline constexpr uint32_t item_spells = 0x0F, item_count = 2;  // the items' spell indexes
inline constexpr uint32_t weapon_spell = 0x11, waypoint = 0x12, waypoints = 0x13;
inline constexpr uint32_t owner = 0x14;             // word
inline constexpr uint32_t flight = 0x18;            // word
}  // namespace ai_record

// An AI decision's candidate list (a global record) and its 8-byte entries: what the combatant
// could do, where, and how much it scores.
namespace ai_candidate_list {
inline constexpr uint32_t capacity = 0x0, count = 0x2;  // u16 each
inline constexpr uint32_t entries = 0x4;                // word: the ai_candidate array
}  // namespace ai_candidate_list
namespace ai_candidate {
inline constexpr uint32_t score = 0x0, x = 0x1, y = 0x2, action = 0x3;  // u8 each
inline constexpr uint32_t combatant = 0x4;                              // word
inline constexpr uint32_t size = 8;
}  // namespace ai_candidate

// The world's terrain record (its address in the word mem::terrain_record): the arena's width
// and height factors and the world's collision owner.
namespace terrain {
inline constexpr uint32_t collision = 0x08;         // the collision owner (a record of collision_size bytes)
inline constexpr uint32_t collision_size = 0x50;
inline constexpr uint32_t width_factor = 0x14, height_factor = 0x18;  // f32
inline constexpr uint32_t columns = 0x24, rows = 0x26;                 // s16
}  // namespace terrain

// A behaviour table entry (8 bytes, game data at mem::behaviour_table, indexed by the AI
// record's behaviour code).
namespace behaviour_entry {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t routine = 0x04;           // word: the behaviour routine's console address
}  // namespace behaviour_entry

}  // namespace game::mem
