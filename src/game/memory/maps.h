#pragma once
// Console addresses of the maps code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t piece_table = 0x800DF040;  // 8-byte entries {flag, picture, x, y}, all zero at the end
inline constexpr uint32_t everywhere_table = 0x800DFA44;  // the table whose rule reads area and sub-area itself

// Game data constants of the minimap (f32).
inline constexpr uint32_t k_back_offset = 0x800D1BA0;
inline constexpr uint32_t k_back_width = 0x800D1BA4;
inline constexpr uint32_t k_back_height = 0x800D1BAC;
inline constexpr uint32_t k_frame_width = 0x800D1BB4;
inline constexpr uint32_t k_frame_height = 0x800D1BBC;
inline constexpr uint32_t k_scroll_steps = 0x800D1BC4;
inline constexpr uint32_t k_small_margin = 0x800D1BC8;
inline constexpr uint32_t k_small_scroll_x = 0x800D1BCC;
inline constexpr uint32_t k_small_scroll_y = 0x800D1BD0;
inline constexpr uint32_t k_large_scroll_x = 0x800D1BD4;
inline constexpr uint32_t k_large_scroll_y = 0x800D1BD8;
inline constexpr uint32_t k_large_margin = 0x800D1BDC;
inline constexpr uint32_t k_size_steps = 0x800D1BE0;
inline constexpr uint32_t minimap_dirty = 0x800DFCBA;  // u16 cleared by the drawing

// Flag lists of the location rules.
inline constexpr uint32_t flags_west = 0x800DFBC8;
inline constexpr uint32_t flags_tower = 0x800DFC28;  // {key, picture} rows
inline constexpr uint32_t k_translate = 0x800D1C20;
inline constexpr uint32_t k_half = 0x800D1C24;
inline constexpr uint32_t k_align = 0x800D1C28;
inline constexpr uint32_t k_scale = 0x800D1C2C;

}  // namespace game::mem
