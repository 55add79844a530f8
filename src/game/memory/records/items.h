#pragma once
// Record layouts of items: the item header every item record and container entry starts with,
// the blocks hung on it, the item record a character or an item list owns, the armour and
// weapon records a character wears (the words mem::character::armour and ::weapon point to
// them), the item list, the general items' rows, and the item containers (the chests' bags and the party inventory, whose address is
// the word mem::party::inventory). Field offsets and sizes.
#include <cstdint>

namespace game::mem {

// The item header (20 bytes): the start of every item record, item stack and spell record.
namespace item_base {
inline constexpr uint32_t size = 20;
inline constexpr uint32_t id = 0x00;                // u16 item id; its high byte is the kind
inline constexpr uint32_t name = 0x04;              // word: the name text in the item's database row
inline constexpr uint32_t requirement = 0x08;       // u8: 0 anyone, else the hands the wearer must need
inline constexpr uint32_t price = 0x0A;             // u16: the database price
inline constexpr uint32_t modifier = 0x0C;          // word: the first item_modifier, 0 when none
inline constexpr uint32_t charge = 0x10;            // word: the item_spell_charge, 0 when none
}  // namespace item_base

// A statistic or skill modifier (2 bytes), hung on an item header or record.
namespace item_modifier {
inline constexpr uint32_t size = 2;
inline constexpr uint32_t code = 0x00;              // u8: the statistic or skill index
inline constexpr uint32_t amount = 0x01;            // s8
}  // namespace item_modifier

// The spell an item holds (8 bytes), at item_base::charge.
namespace item_spell_charge {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t spell = 0x00;             // word: the spell record
inline constexpr uint32_t charges = 0x04;           // u8
}  // namespace item_spell_charge

// An item's factor (8 bytes), at item_record::factor.
namespace item_factor {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t code = 0x00;              // u8: 0 none
inline constexpr uint32_t value = 0x04;             // f32
}  // namespace item_factor

// The item record (36 bytes): an item_base, then the record's own fields.
namespace item_record {
inline constexpr uint32_t size = 36;
inline constexpr uint32_t bytes = 0x14;             // u8[4]: the general kinds' four row bytes, else 0
// The first two of them: what a worn item adds to bytes +3 and +2 of the experience record.
inline constexpr uint32_t exp3 = bytes + 0, exp2 = bytes + 1;
inline constexpr uint32_t strength = bytes + 3;     // u8: the Strength needed to use it
inline constexpr uint32_t modifier2 = 0x18;         // word: the second item_modifier, 0 when none
inline constexpr uint32_t effect = 0x1C;            // word: the worn status effect, 0 when none
inline constexpr uint32_t factor = 0x20;            // word: the item_factor, 0 when none
}  // namespace item_record

// The armour record (40 bytes, armour and shields): an item_record, then four bytes.
namespace armour_record {
inline constexpr uint32_t size = 40;
inline constexpr uint32_t shield_value = 0x24;      // u8
inline constexpr uint32_t protection = 0x25;        // u8
inline constexpr uint32_t dexterity = 0x26;         // s8: Dexterity while worn
inline constexpr uint32_t stealth = 0x27;           // s8: Stealth while worn
}  // namespace armour_record

// The weapon record (44 bytes): an item_record, then the weapon's bytes.
namespace weapon_record {
inline constexpr uint32_t size = 44;
inline constexpr uint32_t strength = 0x17;          // u8: the Strength needed to wield it (item_record::bytes + 3)
inline constexpr uint32_t skill = 0x24;             // u8: the weapon skill (second-group index)
inline constexpr uint32_t hit_bonus = 0x25;         // u8: added to the hit chance
inline constexpr uint32_t dice = 0x26;              // u8: damage dice
inline constexpr uint32_t range = 0x27;             // u8: 0 for a hand weapon
inline constexpr uint32_t weapon_class = 0x28;      // u8: the attack animation's key
inline constexpr uint32_t damage_kind = 0x29;       // u8
}  // namespace weapon_record

// An item list (8 bytes; a character's worn items at the word character::worn): the array of
// item record pointers (0 an empty slot), the count of occupied slots, the capacity.
namespace item_list_record {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t array = 0x00;             // word
inline constexpr uint32_t count = 0x04;             // u8
inline constexpr uint32_t capacity = 0x05;          // u8
}  // namespace item_list_record

// A row of the general items' table (48 bytes; every kind but armour, shields, weapons and
// potions).
// Its four bytes for item_record::bytes come in the order exp3, exp2, intelligence, strength. A
// field marked signed is -1 for none.
namespace general_item_row {
inline constexpr uint32_t size = 48;
inline constexpr uint32_t id = 0x00;                // u16
inline constexpr uint32_t value = 0x18;             // u16: the item's worth
inline constexpr uint32_t exp3 = 0x1A, exp2 = 0x1B;  // u8: item_record::exp3, exp2
inline constexpr uint32_t strength = 0x1C;          // u8: the Strength needed (item_record::strength)
inline constexpr uint32_t intelligence = 0x1D;      // u8: the Intelligence needed (item_record::bytes + 2)
inline constexpr uint32_t price = 0x1E;             // u16
inline constexpr uint32_t requirement = 0x20;       // u8: item_base::requirement
inline constexpr uint32_t modifier = 0x21;          // s8 code, s8 amount: the statistic modifier
inline constexpr uint32_t modifier2 = 0x23;         // s8 code, s8 amount: the skill modifier
inline constexpr uint32_t spell = 0x25;             // s8: the spell's table position, -1 none
inline constexpr uint32_t charges = 0x26;           // u8
inline constexpr uint32_t spell_rank = 0x27;        // u8
inline constexpr uint32_t effect = 0x28;            // s8: the worn effect's kind
inline constexpr uint32_t effect_rank = 0x29;       // u8
inline constexpr uint32_t factor = 0x2A;            // u8: the factor's code, 0 none
inline constexpr uint32_t factor_value = 0x2C;      // f32
}  // namespace general_item_row

// An item stack (24 bytes), one entry of an item container: an item_base and the quantity.
namespace item_stack {
inline constexpr uint32_t size = 24;
inline constexpr uint32_t quantity = 0x14;          // s32: 0 marks a free entry
}  // namespace item_stack

// An item container: a bag (chests, spoils) or the party inventory; the vtable word, the
// item_stack entries from +0x04, then the count of entries in use (s32).
namespace item_container {
inline constexpr uint32_t vtable = 0x00;  // word: the class's virtual table (mem::virtual_entry slots)
inline constexpr uint32_t entries = 0x04;
inline constexpr uint32_t bag_capacity = 64, bag_count = 0x604, bag_size = 1544;
inline constexpr uint32_t inventory_capacity = 252, inventory_count = 0x17A4, inventory_size = 6056;
}  // namespace item_container

}  // namespace game::mem
