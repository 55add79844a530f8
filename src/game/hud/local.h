#pragma once
// What the HUD and area files share.
#include <cstdint>

#include "abi.h"
#include "call.h"
#include "hud/hud.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"

namespace game::hud {

using recomp::load_f32;
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

inline float f32_at(uint8_t* rdram, uint32_t a) { return load_f32(rdram, a); }

// A colour, volume or alpha worked out as a float becomes a byte the way the game's code does
// it: truncated through an unsigned word (at or above 2^31 the bias is taken off first and bit
// 31 set), the low 8 bits kept.
inline uint8_t colour_byte(float v) {
    constexpr float bias = 2147483648.0f;
    if (v >= bias) return static_cast<uint8_t>(static_cast<uint32_t>(recomp::trunc_w_s(v - bias)) | 0x80000000u);
    return static_cast<uint8_t>(recomp::trunc_w_s(v));
}

// One picture drawn with DrawImage at (x, y), scaled by `scale` both ways and tinted.
struct Tint {
    uint8_t r, g, b, a;
};
uint32_t draw_picture(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t image, float x, float y,
                      float scale, Tint tint);
// BeginImageDrawing in mode 6 over the game screen.
uint32_t begin_pictures(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// The start of the panel's and the compass's drawing: the edition's edge hook with its flag,
// then the pictures begun.
uint32_t begin_hud_element(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t edge_flag);

// A colour of the game's data: red, green, blue (and alpha) as floats 8 bytes apart from
// `first`, each times the brightness.
inline Tint scaled_colour(uint8_t* rdram, uint32_t first, float bright) {
    return {colour_byte(f32_at(rdram, first) * bright), colour_byte(f32_at(rdram, first + 8) * bright),
            colour_byte(f32_at(rdram, first + 16) * bright), colour_byte(f32_at(rdram, first + 24) * bright)};
}
inline Tint scaled_rgb(uint8_t* rdram, uint32_t first, float bright, uint8_t alpha) {
    Tint t = scaled_colour(rdram, first, bright);
    t.a = alpha;
    return t;
}

// True when `size` bytes from console address `a` lie in console memory: a walk over game
// data that lost its end stops there instead of leaving memory.
inline bool in_memory(uint32_t a, uint32_t size) {
    return a >= recomp::rdram_base_address && a - recomp::rdram_base_address <= recomp::rdram_usable_size - size;
}

}  // namespace game::hud
