#pragma once
// Record layouts of the map screens' drawing: the marker quad, the world map's pieces (game data
// at mem::piece_table, and the screen's slots for them) and the minimap's flag lists.
#include <cstdint>

namespace game::mem {

// Marker quad: the caller's record of a flat, tinted quad that marks a place in the 3D scene
// (an actor's shadow at its mem::actor::shadow, the combat screens' markers). Matrices and
// vertices come in two copies, one per frame index.
namespace marker_quad {
inline constexpr uint32_t texture = 0x000;       // word: the texture record, or 0
inline constexpr uint32_t vertices = 0x008;      // 2 x 64 bytes: four 16-byte vertices
inline constexpr uint32_t translate = 0x088;     // 2 x 64 bytes: translation matrices
inline constexpr uint32_t align = 0x108;         // 2 x 64 bytes: alignment matrices
inline constexpr uint32_t scale = 0x188;         // 2 x 64 bytes: scale matrices
inline constexpr uint32_t corners = 0x208;       // 4 x u8 RGBA: each corner's colour, corner 0 first
inline constexpr uint32_t position = 0x218;      // f32 x 3: the last position drawn
inline constexpr uint32_t direction = 0x224;     // f32 x 3: the last direction drawn
inline constexpr uint32_t quad_size = 0x230;     // f32 x 2: the last size drawn
inline constexpr uint32_t width_factor = 0x238;  // s16: factor on the texture's width
}  // namespace marker_quad

// A map piece (8 bytes, game data at mem::piece_table): shown once its game flag is set. A
// zero entry (flag, picture and position all 0) ends the table.
namespace map_piece {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t flag = 0x0;     // u16: the game flag
inline constexpr uint32_t picture = 0x2;  // u16: the image id
inline constexpr uint32_t x = 0x4;        // u16: the place on the map
inline constexpr uint32_t y = 0x6;        // u16
inline constexpr uint32_t place = 0x4;    // u32: x and y read as one word
}  // namespace map_piece

// The world map screen's slot of a piece (world_map_screen::piece_size bytes).
namespace map_piece_slot {
inline constexpr uint32_t widget = 0x0;  // word: its image widget, 0 while the flag is clear
inline constexpr uint32_t x = 0x4;       // u16
inline constexpr uint32_t y = 0x6;       // u16
}  // namespace map_piece_slot

// A minimap flag list entry (8 bytes, game data); an entry whose code is 0 ends the list.
namespace minimap_flag_entry {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t value = 0x0;  // u32: the value stored when the entry matches
inline constexpr uint32_t flag = 0x2;   // u16: value's low half, a game flag
inline constexpr uint32_t code = 0x4;   // u32: the picture id or code
}  // namespace minimap_flag_entry

}  // namespace game::mem
