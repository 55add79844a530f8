#pragma once
// The game's screens.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
//   map_view.cpp   the HUD's map view of an area: set-up and release, the icons of the shown
//                  page, the per-area picture tests, the refresh test, the found flags in saves
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace screens {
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
