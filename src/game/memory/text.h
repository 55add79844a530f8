#pragma once
// Console addresses of the text code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t base_key = 0x800D69B0;  // 16 bytes of game data
inline constexpr uint32_t table_tag = 0x800D5538;
inline constexpr uint32_t main_table_copy = 0x800D79E0;  // the table again (group of text 0)

}  // namespace game::mem
