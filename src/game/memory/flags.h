#pragma once
// Console addresses of the flags code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// Game data: the u16 position masks and count masks.
inline constexpr uint32_t position_masks = 0x800E651C;
inline constexpr uint32_t count_masks = 0x800E653C;

}  // namespace game::mem
