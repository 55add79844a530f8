#pragma once
// Console addresses of the util code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t util_id_list = 0x800D79F0;  // u16 ids ended by 0xFFFF (game data)
inline constexpr uint32_t cell_table = 0x800D844C;  // word: 1920-byte cells
inline constexpr uint32_t reach_margin = 0x800CD130;  // float (game data)

}  // namespace game::mem
