#pragma once
// Record layouts of the databases: the tables' headers (their addresses in the words
// mem::weapon_table, mem::armour_table, mem::misc_item_table, ...; the character and spell
// tables' are records/characters.h's), the id every table row starts with, the armour and
// weapon rows' fields a victory reads (the other items' rows are records/items.h's
// general_item_row), the visual records of the entities and figures (game data), and the
// world's container record a loot row fills. Field offsets and sizes.
#include <cstdint>

namespace game::mem {

// The weapon table's header: the row count and the rows.
namespace weapon_header {
inline constexpr uint32_t count = 0x00;             // u16
inline constexpr uint32_t counts = 0x01;            // u8 at +counts+k: read as a row range's length
inline constexpr uint32_t firsts = 0x0C;            // u8 at +firsts+k: read as that range's first row
inline constexpr uint32_t rows = 0x18;              // word
}  // namespace weapon_header

// The armour table's header: its two group counts at +0 and +1, the total, the rows.
namespace armour_header {
inline constexpr uint32_t first_count = 0x00;       // u8: the first group's rows
inline constexpr uint32_t second_count = 0x01;      // u8: the second group's rows
inline constexpr uint32_t count = 0x02;             // u16: the total
inline constexpr uint32_t rows = 0x04;              // word
}  // namespace armour_header

// The other items', loot, shop and figure tables' headers: where the rows are.
namespace general_item_header {  // at the word mem::misc_item_table; rows of general_item_row
inline constexpr uint32_t count = 0x00;             // u8: the rows
inline constexpr uint32_t rows = 0x18;              // word
}  // namespace general_item_header
namespace loot_header {
inline constexpr uint32_t rows = 0x04;              // word
}  // namespace loot_header
// The shops' table header (its address in the word mem::shop_table); the rows are shop_row
// records.
namespace shop_header {
inline constexpr uint32_t count = 0x00;             // u8: the rows
inline constexpr uint32_t rows = 0x04;              // word
}  // namespace shop_header
namespace figure_header {
inline constexpr uint32_t rows = 0x04;              // word
}  // namespace figure_header

// An armour or shield row (52 bytes, at armour_header::rows): what an armour_record is built
// from, and what the victory's experience counts for it. A field marked signed is -1 for none.
namespace armour_row {
inline constexpr uint32_t size = 52;
inline constexpr uint32_t byte_1a = 0x1A;           // u8: copied from the file, not named
inline constexpr uint32_t shield_value = 0x1B;      // u8: armour_record::shield_value
inline constexpr uint32_t protection = 0x1C;        // u8: armour_record::protection
inline constexpr uint32_t dexterity = 0x1D;         // s8: armour_record::dexterity
inline constexpr uint32_t strength = 0x1E;          // u8: the Strength needed (item_record::strength)
inline constexpr uint32_t stealth = 0x1F;           // s8: armour_record::stealth
inline constexpr uint32_t price = 0x20;             // u16
inline constexpr uint32_t value = 0x22;             // u8: the item's worth
inline constexpr uint32_t requirement = 0x23;       // u8: item_base::requirement
inline constexpr uint32_t modifier = 0x24;          // s8 code, s8 amount: the statistic modifier
inline constexpr uint32_t modifier2 = 0x26;         // s8 code, s8 amount: the skill modifier
inline constexpr uint32_t spell = 0x28;             // s8: the carried spell's table position
inline constexpr uint32_t charges = 0x29;           // u8
inline constexpr uint32_t spell_rank = 0x2A;        // u8
inline constexpr uint32_t effect = 0x2B;            // s8: the worn effect's kind
inline constexpr uint32_t effect_rank = 0x2C;       // u8
inline constexpr uint32_t factor = 0x2D;            // u8: the factor's code, 0 none
inline constexpr uint32_t factor_value = 0x30;      // f32
}  // namespace armour_row

// A weapon row (52 bytes, at weapon_header::rows): what a weapon_record is built from.
namespace weapon_row {
inline constexpr uint32_t size = 52;
inline constexpr uint32_t skill = 0x18;             // u8: the weapon kind, its second-group skill index
inline constexpr uint32_t strength = 0x19;          // u8: the Strength needed (weapon_record::strength)
inline constexpr uint32_t hit_bonus = 0x1A;         // u8: weapon_record::hit_bonus
inline constexpr uint32_t dice = 0x1B;              // u8: weapon_record::dice
inline constexpr uint32_t price = 0x1C;             // u16
inline constexpr uint32_t spell_rank = 0x1E;        // u8: the carried spell's rank (the byte after the price)
inline constexpr uint32_t range = 0x1F;             // u8: weapon_record::range
inline constexpr uint32_t weapon_class = 0x20;      // u8: weapon_record::weapon_class
inline constexpr uint32_t value = 0x21;             // u8: the item's worth
inline constexpr uint32_t damage_kind = 0x22;       // u8: weapon_record::damage_kind
inline constexpr uint32_t requirement = 0x23;       // u8: item_base::requirement
inline constexpr uint32_t modifier = 0x24;          // s8 code, s8 amount: the statistic modifier
inline constexpr uint32_t modifier2 = 0x26;         // s8 code, s8 amount: the skill modifier
inline constexpr uint32_t spell = 0x28;             // s8: the carried spell's table position
inline constexpr uint32_t charges = 0x29;           // u8
inline constexpr uint32_t effect = 0x2B;            // s8: the worn effect's kind
inline constexpr uint32_t effect_rank = 0x2C;       // u8
inline constexpr uint32_t factor = 0x2D;            // u8: the factor's code, 0 none
inline constexpr uint32_t factor_value = 0x30;      // f32
// From the first row: the text the held-fast refusal names (row 66's bytes from +2).
inline constexpr uint32_t held_fast_text = 0xD6A;
}  // namespace weapon_row

// A loot record (58 bytes, the loot database's rows): gold, the creature's own items' chances,
// the extra pick and six listed items (the first two with a count range).
namespace loot_record {
inline constexpr uint32_t size = 58;
inline constexpr uint32_t name = 0x00;              // the name text
inline constexpr uint32_t word_16 = 0x16;           // u16: copied from the file, not named
inline constexpr uint32_t gold_least = 0x18, gold_most = 0x1A;   // u16
inline constexpr uint32_t armour_chance = 0x1C, weapon_chance = 0x1E;
inline constexpr uint32_t extra_chance = 0x21, extra_least = 0x22, extra_most = 0x23;
inline constexpr uint32_t listed = 0x24;            // u16[6]: item ids
inline constexpr uint32_t listed_chance = 0x30;     // u8[6]
inline constexpr uint32_t listed_least = 0x36, listed_most = 0x38;  // u8[2]
inline constexpr uint32_t listed_count = 6, ranged_listed_count = 2;
}  // namespace loot_record

// A database row: entity, spell, armour, weapon, other-item and figure rows begin with their
// id (the name follows it).
namespace database_row {
inline constexpr uint32_t id = 0x00;                // u16
inline constexpr uint32_t name = 0x02;              // the name text
}  // namespace database_row

// An entity's visual record (28 bytes, game data): its key (table index + 1, 0 ends the
// table) first.
namespace entity_visual {
inline constexpr uint32_t size = 28;
inline constexpr uint32_t model = 0x04, picture = 0x08;  // u32: the model asset and picture
inline constexpr uint32_t field0c = 0x0C;           // f32
inline constexpr uint32_t height = 0x10, radius = 0x14, scale = 0x18;  // f32
}  // namespace entity_visual

// A figure's visual record (20 bytes, game data): its key first, as entity_visual.
namespace figure_visual {
inline constexpr uint32_t size = 20;
inline constexpr uint32_t model = 0x04, picture = 0x08;  // u32
inline constexpr uint32_t height = 0x0C, scale = 0x10;   // f32
}  // namespace figure_visual

// The world's container record: the loot row it is filled from, the amount and the entries.
namespace container_record {
inline constexpr uint32_t loot_id = 0x10;           // u16: the loot row's id (type 8)
inline constexpr uint32_t amount = 0x16;            // u16
inline constexpr uint32_t entries = 0x1C;           // {u16 item id, u16 count}[7], filled from slot 0
inline constexpr uint32_t entry_size = 4, entry_item = 0x00, entry_count = 0x02;  // of an entry
}  // namespace container_record

}  // namespace game::mem
