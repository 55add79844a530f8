#pragma once
// Record layouts of the characters: the character record, the party (its address in the word
// mem::party_record), the spell record and potion effect a character holds, and the spell
// table's rows. Field offsets and sizes.
#include <cstdint>

namespace game::mem {

// The character record (72 bytes): every person and creature with statistics.
namespace character {
inline constexpr uint32_t size = 72;
inline constexpr uint32_t id = 0x00;                // u16 game id
inline constexpr uint32_t name = 0x04;              // word: the name text
inline constexpr uint32_t experience = 0x14, stats = 0x18, skills = 0x1C;  // words: the sub-records
inline constexpr uint32_t armour = 0x20;            // word: {armour, shield}
inline constexpr uint32_t weapon = 0x24;            // word: the weapon or the item held ready
inline constexpr uint32_t worn = 0x28;              // the item list {array, u8 count}
inline constexpr uint32_t spells = 0x2C;            // the spell list
inline constexpr uint32_t effects = 0x34;           // word: 15 status-effect slots
inline constexpr uint32_t potions = 0x38;           // word: 7 potion-effect slots
inline constexpr uint32_t pending_level = 0x3C;     // u8: the readied action's level; 0xFF after creation
inline constexpr uint32_t spell_source = 0x3D;      // u8: the casting source's kind
inline constexpr uint32_t source_index = 0x3E;      // u8: its index
inline constexpr uint32_t portrait = 0x44;
}  // namespace character

// The party (40 bytes): four member words, the inventory, the gold, three cyclic timers, the
// member count.
namespace party {
inline constexpr uint32_t size = 40;
inline constexpr uint32_t members = 0x00, member_slots = 4;
inline constexpr uint32_t inventory = 0x10;         // word: the inventory object
inline constexpr uint32_t gold = 0x14;              // word
inline constexpr uint32_t timer_a = 0x18, timer_b = 0x1C, timer_c = 0x20;  // words: tick times
inline constexpr uint32_t member_count = 0x24;      // u8
}  // namespace party

// The spell record (36 bytes): a spell a character knows (the spell list at
// character::spells) or an item holds. Its first 20 bytes have the item header's layout
// (mem::item_base: the spell id, the name); the rest are copied from the spell's row.
namespace spell_record {
inline constexpr uint32_t size = 36;
inline constexpr uint32_t rank = 0x14;              // u8
inline constexpr uint32_t school = 0x15;            // u8: 0 Chaos, 1 Elemental, 2 Naming, 3 Necromancy, 5 Star
inline constexpr uint32_t dice = 0x16;              // u8: damage dice
inline constexpr uint32_t cost = 0x17;              // u8: the base cost
inline constexpr uint32_t target_mode = 0x18;       // u8: 0 the caster only, 2 everybody, 3 several
inline constexpr uint32_t side = 0x19;              // u8: target side (0 not in a fight, 1 own, 2 other, else both)
inline constexpr uint32_t min_rank = 0x1A;          // u8: the least Wizard rank to learn it
inline constexpr uint32_t condition = 0x1B;         // u8: the use restriction
inline constexpr uint32_t radius = 0x1C;            // u8: the area's radius in cells per rank
inline constexpr uint32_t ingredient = 0x1D;        // u8: 0 none, 1 Spice, 2 Herb, 3 Gemstone
inline constexpr uint32_t price = 0x1E;             // u16: the price base
inline constexpr uint32_t flags = 0x20;             // u8: how the target resists
}  // namespace spell_record

// The spell table's header (game data; its address in the word mem::spell_table).
namespace spell_header {
inline constexpr uint32_t counts = 0x01;            // u8 at +counts+school: the school's spells
inline constexpr uint32_t firsts = 0x07;            // u8 at +firsts+school: its first spell's row
inline constexpr uint32_t rows = 0x10;              // word: the spell rows
}  // namespace spell_header

// A row of the spell table (38 bytes), by LookupDatabaseIndex of the spell id.
namespace spell_row {
inline constexpr uint32_t size = 38;
inline constexpr uint32_t name = 0x02;              // the name text
inline constexpr uint32_t school = 0x1A;            // u8
inline constexpr uint32_t min_rank = 0x20;          // u8: the least rank to learn it
}  // namespace spell_row

// A potion effect (12 bytes), in one of the 7 slots the word character::potions points to.
namespace potion_effect {
inline constexpr uint32_t size = 12;
inline constexpr uint32_t kind = 0x00;              // u8: the potion kind
inline constexpr uint32_t byte = 0x01;              // u8: InitPotionEffect's second argument
inline constexpr uint32_t ticks = 0x04;             // word: the remaining ticks
inline constexpr uint32_t visual = 0x08;            // word: the visual's handle, 0xFFFF none
}  // namespace potion_effect

}  // namespace game::mem
