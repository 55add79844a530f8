#pragma once
// Console addresses of the game code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t game_code_start = 0x80000400;

}  // namespace game::mem
