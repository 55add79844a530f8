#pragma once
// Record layouts of the characters: the character record and the sub-records it points to
// (experience, statistics, skills, the spell list, status and potion effects), the party (its
// address in the word mem::party_record), the spell record, the character table's rows (the
// word mem::entity_table), the spell table's rows and the potion recipes (the table at
// mem::skill_levels). Field offsets and sizes.
#include <cstdint>

namespace game::mem {

// The character record (72 bytes): every person and creature with statistics.
namespace character {
inline constexpr uint32_t size = 72;
inline constexpr uint32_t id = 0x00;                // u16 game id
inline constexpr uint32_t name = 0x04;              // word: the name text
inline constexpr uint32_t experience = 0x14, stats = 0x18, skills = 0x1C;  // words: the sub-records
inline constexpr uint32_t armour = 0x20;            // word: the armour_pair
inline constexpr uint32_t weapon = 0x24;            // word: the weapon or the item held ready
inline constexpr uint32_t worn = 0x28;              // word: the worn items' item_list_record {array, u8 count}
inline constexpr uint32_t spells = 0x2C;            // the spell list
inline constexpr uint32_t effects = 0x34;           // word: 15 status-effect slots
inline constexpr uint32_t potions = 0x38;           // word: 7 potion-effect slots
inline constexpr uint32_t pending_level = 0x3C;     // u8: the readied action's level; 0xFF after creation
inline constexpr uint32_t spell_source = 0x3D;      // u8: the casting source's kind
inline constexpr uint32_t source_index = 0x3E;      // u8: its index
inline constexpr uint32_t portrait = 0x44;
}  // namespace character

// The experience record (16 bytes, at the word character::experience): four bytes from the
// character's row, the experience counts and the flags.
namespace experience_record {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t byte0 = 0x00;             // u8: from the row; its meaning is the code's that applies it
inline constexpr uint32_t school = 0x01;            // u8: the school of magic
inline constexpr uint32_t protection = 0x02;        // u8: the base protection of the armour total
inline constexpr uint32_t byte3 = 0x03;             // u8: from the row; worn items add item_record::exp3 to it
inline constexpr uint32_t total = 0x04;             // word: the total experience
inline constexpr uint32_t spendable = 0x08;         // word: the experience still to spend
inline constexpr uint32_t flags = 0x0C;             // u8: bit 2 two hands needed
}  // namespace experience_record

// The statistics record (28 bytes, at the word character::stats): four arrays of the seven
// statistics, element i of each belonging to statistic i.
namespace stats_record {
inline constexpr uint32_t size = 28;
inline constexpr uint32_t trained = 0x00;           // u8[7]: the trained values
inline constexpr uint32_t persistent = 0x07;        // s8[7]: the persistent current values
inline constexpr uint32_t base = 0x0E;              // u8[7]: the effective base values
inline constexpr uint32_t current = 0x15;           // s8[7]: the effective current values
}  // namespace stats_record

// The skill record (48 bytes, at the word character::skills): the ranks of the three groups,
// then their levels 0x18 bytes on.
namespace skill_record {
inline constexpr uint32_t size = 48;
inline constexpr uint32_t ranks = 0x00;             // s8[12]: first-group ranks
inline constexpr uint32_t weapon_ranks = 0x0C;      // s8[11]: second-group (weapon) ranks
inline constexpr uint32_t shield_rank = 0x17;       // s8
inline constexpr uint32_t levels = 0x18;            // s8[12]: first-group levels
inline constexpr uint32_t weapon_levels = 0x24;     // s8[11]
inline constexpr uint32_t shield_level = 0x2F;      // s8
}  // namespace skill_record

// The spell list (8 bytes, at the word character::spells): the array of spell_record
// pointers and the count (an item list's first five bytes).
namespace spell_list {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t array = 0x00;             // word: the pointer array, 0 when none
inline constexpr uint32_t count = 0x04;             // u8
}  // namespace spell_list

// A status effect (24 bytes): a spell's or a worn item's lasting effect, in one of the 15
// slots the word character::effects points to, or an item record's own (item_record::effect).
namespace status_effect {
inline constexpr uint32_t size = 24;
inline constexpr uint32_t id = 0x00;                // u8: the causing spell's row index
inline constexpr uint32_t rank = 0x01;              // u8
inline constexpr uint32_t school = 0x02;            // u8: the spell row's school
inline constexpr uint32_t strength = 0x03;          // u8: the caster's strength byte
inline constexpr uint32_t word = 0x04;              // word: InitStatusEffect's sixth argument
inline constexpr uint32_t duration = 0x08;          // word: ticks left, 0xFFFFFFFF lasting
inline constexpr uint32_t visual = 0x14;            // word: the visual's handle, 0xFFFF none
}  // namespace status_effect

// The armour pair (8 bytes, at the word character::armour): the worn armour and shield item
// records, 0 when none.
namespace armour_pair {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t armour = 0x00, shield = 0x04;  // words
}  // namespace armour_pair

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
inline constexpr uint8_t aimed_at_point = 0x10;     // bit of flags: aimed at a place, not a combatant; its targets may resist
}  // namespace spell_record

// The character table's header (game data; its address in the word mem::entity_table).
namespace character_header {
inline constexpr uint32_t count = 0x00;             // u8: the character rows
inline constexpr uint32_t rows = 0x10;              // word: the character rows
}  // namespace character_header

// A row of the character table (128 bytes, by LookupDatabaseIndex of the id): every person
// and creature, a creature's fight values with them. u8 unless stated.
namespace character_row {
inline constexpr uint32_t size = 128;
inline constexpr uint32_t id = 0x00;                // u16
inline constexpr uint32_t name = 0x02;              // the name text
inline constexpr uint32_t category = 0x17;
inline constexpr uint32_t flags = 0x18;             // the experience record's first flags
inline constexpr uint32_t experience_byte0 = 0x19;  // experience_record::byte0
inline constexpr uint32_t hands = 0x1A;             // 2: two hands needed, and the second sky-state kind in a fight
inline constexpr uint32_t morale = 0x1B;            // s8: 12 or more never tests; the AI record keeps it
inline constexpr uint32_t level = 0x1C;
inline constexpr uint32_t experience_byte3 = 0x1D;  // experience_record::byte3
inline constexpr uint32_t school = 0x1E;            // experience_record::school
inline constexpr uint32_t protection = 0x1F;        // experience_record::protection
inline constexpr uint32_t number_a = 0x20, number_b = 0x21;  // u8: read as numbers (GetIdFloatFromByte32 and 33)
inline constexpr uint32_t skill_ranks = 0x22;       // s8[12]: first-group ranks, negative not available
inline constexpr uint32_t weapon_ranks = 0x2E;      // s8[11]: second-group ranks
inline constexpr uint32_t stats = 0x39;             // u8[6]: statistics 0-5
inline constexpr uint32_t weapons = 0x40;           // u16[3]: weapon ids (a creature's natural weapons), 0xFFFF none
inline constexpr uint32_t spells = 0x46;            // u16[5]: spell ids, 0xFFFF none
inline constexpr uint32_t spell_ranks = 0x50;       // u8[5]
inline constexpr uint32_t bytes_55 = 0x55;          // u8[5]: copied from the file, not named
inline constexpr uint32_t bytes_5a = 0x5A;          // u8[4]: copied from the file, not named
inline constexpr uint32_t armour = 0x5E, shield = 0x60;  // u16 ids, 0xFFFF none
inline constexpr uint32_t shield_rank = 0x62;       // s8: the shield skill's rank; 0xFF: no off-hand model
inline constexpr uint32_t kind_a = 0x63, kind_b = 0x64;  // the innate damage kinds
inline constexpr uint32_t factor_a = 0x68, factor_b = 0x6C;  // f32: their factors
inline constexpr uint32_t ids_70 = 0x70;            // u16[4]: ids copied from the file, not named
inline constexpr uint32_t bytes_78 = 0x78;          // u8[4]: copied from the file, not named
inline constexpr uint32_t experience = 0x7C;        // u16: the experience it is worth
inline constexpr uint32_t loot = 0x7E;              // its loot record's index
}  // namespace character_row

// The spell table's header (game data; its address in the word mem::spell_table).
namespace spell_header {
inline constexpr uint32_t count = 0x00;             // u8: the spell rows
inline constexpr uint32_t counts = 0x01;            // u8 at +counts+school: the school's spells
inline constexpr uint32_t firsts = 0x07;            // u8 at +firsts+school: its first spell's row
inline constexpr uint32_t rows = 0x10;              // word: the spell rows
}  // namespace spell_header

// A row of the spell table (38 bytes), by LookupDatabaseIndex of the spell id.
namespace spell_row {
inline constexpr uint32_t size = 38;
inline constexpr uint32_t name = 0x02;              // the name text
inline constexpr uint32_t school = 0x1A;            // u8: then dice, cost, target mode and side as spell_record's
inline constexpr uint32_t flags = 0x1F;             // u8: spell_record::flags
inline constexpr uint32_t min_rank = 0x20;          // u8: the least rank to learn it, then three bytes as spell_record's
inline constexpr uint32_t target_kind = 0x21;       // u8: 3 and 4 have target pictures of their own
inline constexpr uint32_t ingredient = 0x23;        // u8: the component it needs, 0 none (spell_record::ingredient)
inline constexpr uint32_t price = 0x24;             // u8: spell_record::price in fifties
}  // namespace spell_row

// A potion effect (12 bytes), in one of the 7 slots the word character::potions points to.
namespace potion_effect {
inline constexpr uint32_t size = 12;
inline constexpr uint32_t kind = 0x00;              // u8: the potion kind
inline constexpr uint32_t byte = 0x01;              // u8: InitPotionEffect's second argument
inline constexpr uint32_t ticks = 0x04;             // word: the remaining ticks
inline constexpr uint32_t visual = 0x08;            // word: the visual's handle, 0xFFFF none
}  // namespace potion_effect

// A potion recipe (7 bytes, 15 in the skill-level table at mem::skill_levels): the potion, the
// supplies it takes and the Alchemist's least level and success.
namespace skill_level_entry {
inline constexpr uint32_t size = 7, count = 15;
inline constexpr uint32_t id = 0x00;                // u8: the potion number (its item id OR 0x1000)
inline constexpr uint32_t supplies = 0x01;          // u8[3]: the spice, herb and gemstone counts
inline constexpr uint32_t least_level = 0x04;       // u8: the least level of skill 0
inline constexpr uint32_t least_success = 0x06;     // u8: the least success level
}  // namespace skill_level_entry

// A row of the equip handlers' table (12 bytes, game data at mem::equip_handlers; a kind of
// 0xFF ends it).
namespace equip_handler_row {
inline constexpr uint32_t size = 12;
inline constexpr uint32_t kind = 0x00;              // u8: the item kind
inline constexpr uint32_t word = 0x04;              // word: passed on to the handler
inline constexpr uint32_t handler = 0x08;           // word: the handler's console address
}  // namespace equip_handler_row

// An entry of the member flag tables (game data: mem::joined_table's entries are 6 bytes,
// mem::dead_table's 4; an index of 0xFFFF ends them).
namespace member_flag_entry {
inline constexpr uint32_t joined_size = 6, dead_size = 4;
inline constexpr uint32_t index = 0x00;             // u16: the character's database index
inline constexpr uint32_t flag = 0x02;              // u16: set while in the party (joined) or dead
inline constexpr uint32_t other_flag = 0x04;        // u16: joined table only, set while not in the party
}  // namespace member_flag_entry

}  // namespace game::mem
