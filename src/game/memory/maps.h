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

// The map tables the map view opens, by area.
inline constexpr uint32_t area4_map_table = 0x800DF0E0;
inline constexpr uint32_t area6_map_table = 0x800DF9A8;
inline constexpr uint32_t area7_map_table = 0x800DF41C;
inline constexpr uint32_t area10_map_table = 0x800DF9FC;
inline constexpr uint32_t area11_map_table = 0x800DF90C;
inline constexpr uint32_t area12_map_table = 0x800DF4D4;
inline constexpr uint32_t area14_map_table = 0x800DF3AC;

// The location rules' split lines and cell factors (f32), by area's map table.
inline constexpr uint32_t minimap_area4_west_x = 0x800D1BEC;
inline constexpr uint32_t minimap_area4_west_z = 0x800D1BF0;
inline constexpr uint32_t minimap_area4_east_z = 0x800D1BF4;
inline constexpr uint32_t minimap_area4_upper_y = 0x800D1C04;
inline constexpr uint32_t minimap_area4_lower_y = 0x800D1BF8;
inline constexpr uint32_t minimap_area4_lower_z = 0x800D1BFC;
inline constexpr uint32_t minimap_area4_middle_y = 0x800D1C00;
inline constexpr uint32_t minimap_area12_quarter = 0x800D1BE8;
inline constexpr uint32_t minimap_area12_split_x = 0x800D1BE4;
inline constexpr uint32_t minimap_area11_low_y = 0x800D1C08;
inline constexpr uint32_t minimap_area11_high_y = 0x800D1C0C;
inline constexpr uint32_t minimap_everywhere_split_x = 0x800D1C10;
inline constexpr uint32_t minimap_area4_a_y_stored = 0x800D1B1C;  // cell factors: stored position and new position
inline constexpr uint32_t minimap_area4_a_y_now = 0x800D1B24;
inline constexpr uint32_t minimap_area4_a_z_stored = 0x800D1B2C;
inline constexpr uint32_t minimap_area4_a_z_now = 0x800D1B34;
inline constexpr uint32_t minimap_area4_b_x_stored = 0x800D1B3C;
inline constexpr uint32_t minimap_area4_b_x_now = 0x800D1B44;
inline constexpr uint32_t minimap_area4_b_z_stored = 0x800D1B4C;
inline constexpr uint32_t minimap_area4_b_z_now = 0x800D1B54;
inline constexpr uint32_t minimap_area4_c_y_stored = 0x800D1B58;
inline constexpr uint32_t minimap_area4_c_y_now = 0x800D1B60;
inline constexpr uint32_t minimap_area11_y_stored = 0x800D1B68;
inline constexpr uint32_t minimap_area11_y_now = 0x800D1B70;
inline constexpr uint32_t minimap_area12_x_stored = 0x800D1B78;
inline constexpr uint32_t minimap_area12_x_now = 0x800D1B80;
inline constexpr uint32_t minimap_area12_z_stored = 0x800D1B88;
inline constexpr uint32_t minimap_area12_z_now = 0x800D1B90;
inline constexpr uint32_t minimap_area12_line_x = 0x800D1B98;

// The marker quad's corners (f32).
inline constexpr uint32_t marker_corner0_x = 0x800D1C40;
inline constexpr uint32_t marker_corner0_y = 0x800D1C48;
inline constexpr uint32_t marker_corner1 = 0x800D1C60;
inline constexpr uint32_t marker_corner2 = 0x800D1C78;
inline constexpr uint32_t marker_corner3_x = 0x800D1C90;
inline constexpr uint32_t marker_corner3_y = 0x800D1C98;

}  // namespace game::mem
