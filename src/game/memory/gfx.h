#pragma once
// Console addresses of the gfx code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t gfx_image_scale_x = 0x800E49A0;  // float
inline constexpr uint32_t gfx_image_scale_y = 0x800E49A4;  // float
inline constexpr uint32_t gfx_tint_texture = 0x800E49A8;  // game data
inline constexpr uint32_t gfx_image_tag = 0x800D5520;
inline constexpr uint32_t gfx_emitted_state = 0x800E69E0;  // 96 bytes

// Game data of the image drawing (f32).
inline constexpr uint32_t strip_rows_rgba32 = 0x800D5568;  // f32: strip rows to screen height, by texel size
inline constexpr uint32_t strip_rows_16bit = 0x800D5588;
inline constexpr uint32_t strip_rows_8bit = 0x800D55A8;
inline constexpr uint32_t strip_rows_4bit = 0x800D55C8;
inline constexpr uint32_t image_position_scale = 0x800D552C;  // f32
inline constexpr uint32_t image_texel_step = 0x800D5530;  // f32: the texel step the scales divide
inline constexpr uint32_t image_scale_width = 0x800D5524;  // f32: the screen width the image scale divides by
inline constexpr uint32_t image_scale_height = 0x800D5528;
inline constexpr uint32_t rectangle_texel_step = 0x800D55E0;  // f32
inline constexpr uint32_t rectangle_step_scale = 0x800D55DC;  // f32

inline constexpr uint32_t material_word = 0x800E4730;  // word stored by func_8009373C

}  // namespace game::mem
