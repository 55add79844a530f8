#pragma once
// Record layouts of the characters: the character record and the party (its address in the
// word mem::party_record). Field offsets and sizes.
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

}  // namespace game::mem
