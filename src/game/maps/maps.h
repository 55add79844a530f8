#pragma once
// The world map screen and the HUD minimap, with the world marker quad:
//   world_map.cpp      the world map screen's pieces (one picture per game flag), their fade-in,
//                      the pulsing position marker and the screen's destructor
//   minimap.cpp        the HUD minimap: the per-frame easing and marker colours, finding the
//                      current location and its marker set, the size switch, the drawing,
//                      the release of the markers
//   minimap_rules.cpp  when the minimap looks for its location again, and the per-area rules
//                      that say which location entry is the current one
//   marker_quad.cpp    the flat, tinted quad that marks a place in the 3D scene, and the
//                      loading of its texture
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace maps {

// World map screen (a WidgetGroup).
inline constexpr uint32_t wm_colour_a = 0x7C, wm_colour_b = 0x80, wm_step = 0x84, wm_direction = 0x85,
                          wm_piece_alpha = 0x86, wm_marker = 0x88, wm_pieces = 0x8C, wm_piece_count = 0x90;
inline constexpr uint32_t piece_entry_size = 8;
inline constexpr uint32_t hd_pieces_most = 32;  // the pieces the edition's tint reaches

// HudMinimap record.
inline constexpr uint32_t mm_exists = 0x00, mm_drawn = 0x04, mm_mode = 0x08, mm_show_all = 0x09;
inline constexpr uint32_t mm_x = 0x0C, mm_y = 0x10, mm_z = 0x14;
inline constexpr uint32_t mm_markers = 0x18, mm_old_markers = 0x1C, mm_current = 0x20;
inline constexpr uint32_t mm_background = 0x24, mm_frame = 0x28, mm_group = 0x3C, mm_table = 0x40, mm_matched = 0x44;
inline constexpr uint32_t mm_scroll = 0x48, mm_scroll_target = 0x50, mm_scroll_step = 0x58;  // x, y each
inline constexpr uint32_t mm_area = 0x60, mm_sub_area = 0x62, mm_entry_x = 0x64, mm_entry_y = 0x68;
// Eased values: current, target, step (12 bytes each).
inline constexpr uint32_t mm_margin = 0x6C, mm_left = 0x78, mm_top = 0x84, mm_right = 0x90, mm_bottom = 0x9C;
inline constexpr uint32_t mm_window_x = 0xA8, mm_window_y = 0xAA, mm_window_w = 0xAC, mm_window_h = 0xAE;
// Location entry (14 bytes): area, sub-area, group, visited, picture, x, y.
inline constexpr uint32_t le_area = 0, le_sub_area = 2, le_group = 4, le_visited = 6, le_picture = 8, le_x = 10,
                          le_y = 12, location_size = 14;

// Marker quad record.
inline constexpr uint32_t mq_texture = 0x000, mq_vertices = 0x008, mq_translate = 0x088, mq_align = 0x108,
                          mq_scale = 0x188, mq_corners = 0x208, mq_position = 0x218, mq_direction = 0x224,
                          mq_size = 0x230, mq_width_factor = 0x238;
}  // namespace maps

// World map screen.
GAME_FUNC(func_80049080);  // (screen): builds the pieces
GAME_FUNC(func_80049428);  // (screen): per-frame update
GAME_FUNC(func_80049710);  // (screen, flags): destructor
// HUD minimap.
GAME_FUNC(func_8004A5A8);  // (minimap, f32 x, f32 y, f32 z as words)
GAME_FUNC(func_8004AF0C);  // (minimap, s16 area, s16 sub-area)
GAME_FUNC(func_8004B6F0);  // (minimap, u8 request)
GAME_FUNC(func_8004AD14);  // (minimap, gfx) -> gfx
GAME_FUNC(func_8004B530);  // (minimap) -> 1
// Location rules.
GAME_FUNC(func_80049EAC);  // (minimap, f32 x, y, z as words) -> 1 to search again
GAME_FUNC(func_8004BADC);  // (minimap, u16 entry) -> 1 when current
GAME_FUNC(func_8004BB54);
GAME_FUNC(func_8004BC54);
GAME_FUNC(func_8004BDC8);
GAME_FUNC(func_8004BE74);
GAME_FUNC(func_8004BFAC);
// Marker quad.
GAME_FUNC(func_8004C438);   // (gfx, quad) -> gfx
GAME_FUNC(DrawMarkerQuad);  // (gfx, quad, &position, &direction; &size) -> gfx

}  // namespace game
