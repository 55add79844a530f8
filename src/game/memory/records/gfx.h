#pragma once
// Record layouts of the game's textures: the texture record a texture command names and the
// texture data it points at. Field offsets and flag values.
#include <cstdint>

namespace game::mem {

// A texture record (what a texture command names).
namespace texture_item {
inline constexpr uint32_t id = 0x00;        // s32: the item id, -1 for a private load
inline constexpr uint32_t buffer_a = 0x08;  // word: the texels as loaded
inline constexpr uint32_t buffer_b = 0x0C;  // word: the second buffer of an animated texture (own copy)
inline constexpr uint32_t data = 0x10;      // word: the texture_data
// What the marker quad reads as the texture's width and height (u8 each). These lie in the item
// header, not in the texture_data, whose width and height are at its own +4 and +5.
inline constexpr uint32_t quad_width = 0x04, quad_height = 0x05;
}  // namespace texture_item

// Texture data.
namespace texture_data {
inline constexpr uint32_t format = 0x00;    // s16: 0 to 8, below 2 the 16-bit formats
inline constexpr uint32_t flags = 0x02;     // u16: the flag_* bits
inline constexpr uint32_t width = 0x04;     // u8: texels (the animated block's length)
inline constexpr uint32_t height = 0x05;    // u8: texels (the animated block's rows)
inline constexpr uint32_t levels = 0x06;    // s8: the last detail level
inline constexpr uint32_t timing = 0x07;    // u8: low nibble calls between steps, high nibble the count
inline constexpr uint32_t prebuilt = 0x08;  // word: a prebuilt display list, 0 none
inline constexpr uint32_t shown = 0x0C;     // word: the texel buffer shown now
inline constexpr uint32_t palette = 0x10;   // word: the palette buffer
// detail and sharpen pick the texture detail mode; own_copy makes set-up copy the texels into
// buffer_b (the buffer an animated texture steps into).
inline constexpr uint16_t flag_detail = 0x40, flag_sharpen = 0x80, flag_own_copy = 0x100, flag_animates = 0x200;
}  // namespace texture_data

// A vertex as the display lists load it (16 bytes): a model part's vertex array holds these.
namespace vertex {
inline constexpr uint32_t size = 16;
inline constexpr uint32_t x = 0x00, y = 0x02, z = 0x04;  // s16: the position
inline constexpr uint32_t flag = 0x06;                   // u16
inline constexpr uint32_t s = 0x08, t = 0x0A;            // s16: texture coordinates
inline constexpr uint32_t colour = 0x0C;                 // u8[4]: colour or normal, and alpha
}  // namespace vertex

}  // namespace game::mem
