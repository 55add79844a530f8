#pragma once
// Console addresses of the gfx code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t gfx_image_scale_x = 0x800E49A0;  // float
inline constexpr uint32_t gfx_image_scale_y = 0x800E49A4;  // float
inline constexpr uint32_t gfx_tint_texture = 0x800E49A8;  // game data
inline constexpr uint32_t gfx_image_tag = 0x800D5520;
inline constexpr uint32_t gfx_emitted_state = 0x800E69E0;  // 96 bytes

}  // namespace game::mem
