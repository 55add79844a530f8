#pragma once
// Console addresses of the party menu code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// The game's common text table: the word at 0x800DA0D8 holds the address of an array of
// text pointers; screens take fixed entries from it by number.
inline constexpr uint32_t text_table = 0x800DA0D8;  // word: table of game text pointers
inline constexpr uint32_t open_party_menu = 0x800D79D0;  // word: the open party menu or 0
inline constexpr uint32_t skill_items = 0x800D7940;  // 5 x 6 bytes
inline constexpr uint32_t skill_levels = 0x800D7960;  // 15 x 7 bytes

// Method tables of the window classes (game data).
inline constexpr uint32_t skill_item_vtable = 0x800CCEC0;
inline constexpr uint32_t skill_level_vtable = 0x800CCF90;
inline constexpr uint32_t party_menu_vtable = 0x800CD060;

}  // namespace game::mem
