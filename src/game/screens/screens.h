#pragma once
// The game's screens, the dynamic point lights and the oriented textured quads.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
//   lights.cpp     the light table: adding and filling lights, their animation, lighting a
//                  model at a point, delays and lifetimes, the colour helpers
//   quads.cpp      the drawing modes of the textured quads and the quad entry point
//   map_view.cpp   the HUD's map view of an area: set-up and release, the icons of the shown
//                  page, the per-area picture tests, the refresh test, the found flags in saves
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace screens {
// A light table: 16 slots of 108 bytes, the count in use (s16 +0x760) and a word cleared
// with every light (u16 +0x762).
inline constexpr uint32_t light_slots = 16, light_slot_size = 108;
inline constexpr uint32_t lights_used = 0x760, lights_cleared = 0x762;
// A slot's fields.
inline constexpr uint32_t ls_position = 0x00, ls_radius = 0x0C, ls_stamp = 0x10, ls_flags = 0x14, ls_state = 0x16,
                          ls_handle = 0x24, ls_working = 0x28, ls_colour_a = 0x2C, ls_colour_b = 0x30,
                          ls_kind = 0x34, ls_phase = 0x38, ls_rate = 0x3C, ls_target = 0x40;
inline constexpr uint16_t light_on = 0x8000, light_sight = 0x1000, light_from_camera = 0x0001;
// A handle's fields: s16 index, u16 active, s16 lifetime, s16 delay.
inline constexpr uint32_t lh_index = 0, lh_active = 2, lh_lifetime = 4, lh_delay = 6;
// Game data and world words the lights read.
inline constexpr uint32_t frame_counter = 0x800D8090;   // word
inline constexpr uint32_t camera_point = 0x800D829C;    // f32 x 3
inline constexpr uint32_t world_record = 0x800D8288;    // word: the world's collision owner
inline constexpr uint32_t world_light = 0x800DA0C8;     // f32
inline constexpr uint32_t light_extra = 0x800DFD50;     // u16 passed on with every light
inline constexpr uint32_t random_state = 0x800D8088;
inline constexpr uint32_t text_buffer = 0x800DA104, bad_kind_format = 0x800D1CC4;
inline constexpr uint32_t l_unit = 0x800D1CDC, l_rate_k = 0x800D1CE0, l_fade_k = 0x800D1CE4, l_fade_period = 0x800D1CE8,
                          l_pulse_num = 0x800D1CF0 /* f64 */, l_pulse_period = 0x800D1CF8, l_pulse_freq = 0x800D1CFC,
                          l_pulse_depth = 0x800D1D00, l_intensity = 0x800D1D04, l_blend_most = 0x800D1CA0;
// Services of the map screens reached by console address.
inline constexpr uint32_t phase_wrap = 0x8004D150;      // (f12 phase, f14 period) -> f0
inline constexpr uint32_t light_remove = 0x8004DBE0;    // (table, s16 handle index)
inline constexpr uint32_t quad_textures = 0x8004C438;   // (gfx, quad) -> gfx
inline constexpr uint32_t quad_geometry = 0x8004C4A4;   // (gfx, quad, b, c; d) -> gfx
inline constexpr uint32_t quad_modes_list = 0x800DFCC0; // static display list (game data)

// MapView record (one, at 0x800D9598).
inline constexpr uint32_t mv_shown = 0x00, mv_ready = 0x04, mv_style = 0x08, mv_show_all = 0x09;
inline constexpr uint32_t mv_x = 0x0C, mv_y = 0x10, mv_z = 0x14;
inline constexpr uint32_t mv_icons = 0x18, mv_old_icons = 0x1C, mv_highlight = 0x20;
inline constexpr uint32_t mv_frame = 0x24, mv_map = 0x28, mv_widgets_end = 0x3C;  // widget words +0x24..+0x38
inline constexpr uint32_t mv_page = 0x3C, mv_data = 0x40, mv_variant = 0x44, mv_section = 0x60;
inline constexpr uint32_t mv_scale = 0x6C, mv_left = 0x78, mv_top = 0x84, mv_right = 0x90, mv_bottom = 0x9C;
inline constexpr uint32_t mv_anchor_x = 0xA8, mv_anchor_y = 0xAA, mv_width = 0xAC, mv_height = 0xAE;
inline constexpr uint32_t map_view_size = 0xB0;
// MapViewEntry (14 bytes): page, found flag, picture id.
inline constexpr uint32_t me_page = 0x04, me_found = 0x06, me_picture = 0x08, map_entry_size = 14;
// The found flags of every map in a save: 192 bits.
inline constexpr uint32_t map_flag_bytes = 24, map_flag_bits = 192;
// Game data.
inline constexpr uint32_t map_data_list = 0x800DFBA4;  // zero-ended words: the map data, in save order
inline constexpr uint32_t flag_pictures = 0x800DFC28, refresh_pictures = 0x800DFC58;  // {key, picture} rows
inline constexpr uint32_t map_geometry = 0x800D1AE0;  // floats to 0x800D1B18
inline constexpr uint32_t map_free_queue = 0x800D96B0;
// Neighbours in the same band (the update and drawing, the icon release, the other tests).
inline constexpr uint32_t map_view_release_icons = 0x8004B530;
inline constexpr uint32_t map_test_bb54 = 0x8004BB54, map_test_bc54 = 0x8004BC54, map_test_be74 = 0x8004BE74;
inline constexpr uint32_t map_test_badc = 0x8004BADC, map_test_bdc8 = 0x8004BDC8, map_test_bfac = 0x8004BFAC;
}  // namespace screens
GAME_FUNC(ScreenOpenSound);  // (object, widget list) -> object
GAME_FUNC(GetScreenGlobal);  // (display list*) -> app mode 2: stays
GAME_FUNC(func_80082280);  // (display list*) -> app mode 3: stays
GAME_FUNC(func_80083290);  // (display list*) -> app mode 4: stays
GAME_FUNC(func_8008335C);  // -> 0: no title check passes yet
GAME_FUNC(LoadTextScreen);  // loads no text screen yet

// Dynamic point lights.
GAME_FUNC(LightAdd);          // (table, u16 lifetime, pos, f32 radius; u16 kind, f32 rate, rgba A, rgba B) -> slot or 0
GAME_FUNC(LightInit);         // (slot, pos, f32 radius, u16 kind; f32 rate, rgba A, rgba B)
GAME_FUNC(LightSetFlags);     // (slot, u16 bits)
GAME_FUNC(ApplyLights);       // (model, collision owner, point, first slot; s16 count, s16 ticks)
GAME_FUNC(ApplyWorldLights);  // (first slot, model, point, ticks)
GAME_FUNC(func_8004D9B0);     // (model, owner record, point, ticks): the owner's own lights
GAME_FUNC(LightsClearAll);    // (table)
GAME_FUNC(LightsTick);        // (table, s16 ticks)
GAME_FUNC(LerpRgba);          // (colours A and B, out, f32 t)
GAME_FUNC(SwapRgba);          // (colour, colour)
GAME_FUNC(ScaleRgbaInPlace);  // (colour, f32 factor)

// Oriented textured quads.
GAME_FUNC(QuadDrawModes);     // (gfx, u8 flags) -> gfx + 32
GAME_FUNC(func_8004CE10);     // (gfx, quad, b, c; d, flags) -> gfx

// The HUD's map view.
GAME_FUNC(MapViewInit);          // (view) -> 1; also MapPiecesUpdate
GAME_FUNC(MapViewReset);         // (view) -> 1; also MapScreenStep
GAME_FUNC(MapViewRelease);       // (view)
GAME_FUNC(MapViewOpen);          // (view, map data)
GAME_FUNC(MapViewBuildIcons);    // (view) -> 1 built, 0 when icons exist
GAME_FUNC(MapViewRebuildIcons);  // (view)
GAME_FUNC(MapViewToggleAll);     // (view)
GAME_FUNC(MapViewNeedsRefresh);  // (view, f32 new x in a1) -> 1 when the picture variant changed
GAME_FUNC(MapViewEntryShown);    // (view, u16 entry) -> 1 or 0
GAME_FUNC(func_8004BBCC);        // (view, u16 entry): by the party's x and z
GAME_FUNC(func_8004BD50);        // (view, u16 entry): by the party's y
GAME_FUNC(func_8004BF10);        // (view, u16 entry): by game flags
GAME_FUNC(MapViewPackFlags);     // (24-byte buffer)
GAME_FUNC(MapViewUnpackFlags);   // (24-byte buffer)
}  // namespace game
