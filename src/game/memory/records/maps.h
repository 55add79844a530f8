#pragma once
// Record layouts of the map screens' drawing: the marker quad.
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

}  // namespace game::mem
