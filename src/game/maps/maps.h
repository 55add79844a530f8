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
#include "memory/records/hud.h"
#include "memory/records/maps.h"
#include "memory/records/screens.h"

namespace game {

namespace maps {

// The world map screen's fields are mem::world_map_screen's (memory/records/screens.h), the
// minimap's mem::map_view's and its location entries' mem::map_view_entry's
// (memory/records/hud.h), the marker quad's mem::marker_quad's (memory/records/maps.h).
inline constexpr uint32_t hd_pieces_most = 32;  // the pieces the edition's tint reaches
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
