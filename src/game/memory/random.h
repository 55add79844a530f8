#pragma once
// Console addresses of the random code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// Game data read by the float draws and directions.
inline constexpr uint32_t unsigned_bias = 0x800D52E0;  // double added to a negative state
inline constexpr uint32_t unit_scale = 0x800D52E8;  // float
inline constexpr uint32_t dir2_low = 0x800D52EC;
inline constexpr uint32_t dir2_high = 0x800D52F0;
inline constexpr uint32_t dir2_nonzero = 0x800D52F4;
inline constexpr uint32_t dir3_low = 0x800D52F8;
inline constexpr uint32_t dir3_high = 0x800D52FC;
inline constexpr uint32_t dir3_nonzero = 0x800D5300;
inline constexpr uint32_t dir4_low = 0x800D5304;
inline constexpr uint32_t dir4_high = 0x800D5308;
inline constexpr uint32_t dir4_nonzero = 0x800D530C;

}  // namespace game::mem
