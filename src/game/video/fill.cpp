/*
 * Appends rectangle fills to a display list. The list routines take the cursor as first argument,
 * write eight-byte commands through video::put and return the advanced cursor, which the caller
 * must carry on from. Corners are scaled to the current screen size, then packed as whole pixels.
 * Filling needs the fill cycle, which begin_fill enters and func_800061D8 leaves; func_80006004
 * does not enter it itself, so func_80005FBC has to come first.
 */
#include "memory/prelude.h"
#include "recomp/float_conv.h"
#include "video/video.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace video {

uint32_t put(uint8_t* rdram, uint32_t cursor, uint32_t w0, uint32_t w1) {
    mem_u32(rdram, cursor) = w0;
    mem_u32(rdram, cursor + 4) = w1;
    return cursor + 8;
}

// The right and bottom edges are exclusive here but inclusive in the command, hence the - 1.
// Coordinates carry two fraction bits, and anything below 1 becomes 0. A fill of (0, 0) to (320,
// 240) packs 319 and 239 as 0x4FC3BC, so the first word is 0xF64FC3BC.
uint32_t fill_rect(uint8_t* rdram, uint32_t cursor, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const uint32_t lr = (x1 >= 1 ? (static_cast<uint32_t>(x1 - 1) << 14) & 0xFFC000u : 0u) |
                        (y1 >= 1 ? (static_cast<uint32_t>(y1 - 1) * 4u) & 0xFFCu : 0u);
    const uint32_t ul = (x0 >= 1 ? (static_cast<uint32_t>(x0) << 14) & 0xFFC000u : 0u) |
                        (y0 >= 1 ? (static_cast<uint32_t>(y0) << 2) & 0xFFCu : 0u);
    return put(rdram, cursor, 0xF6000000u | lr, ul);
}

uint32_t color_image_word(uint8_t* rdram, uint8_t depth) {
    // The command holds the width less one: 320 pixels at depth 16 give 0xFF10013F. Any other
    // depth selects the 32-bit form.
    return (depth == 16 ? 0xFF100000u : 0xFF180000u) | ((mem_u16(rdram, mem::gfx_width) - 1u) & 0xFFFu);
}

}  // namespace video

namespace {

// A corner in 320 x 240 units scaled to the screen: coordinate x (current size / base).
int16_t scaled(uint8_t* rdram, int32_t v, uint32_t size_field, uint32_t base) {
    const float scale = static_cast<float>(mem_u16(rdram, size_field)) / recomp::load_f32(rdram, base);
    // The product is cut toward zero: size 480 over base 320 is 1.5, so 5 becomes 7.
    return static_cast<int16_t>(recomp::trunc_w_s(static_cast<float>(v) * scale));
}

// Corners in screen pixels; x1 and y1 lie one past the last pixel filled.
struct Rect {
    int16_t x0, y0, x1, y1;
};
// Reads arguments 1 to 4 of the calling routine straight from ctx, so call it before anything
// changes them. w0 and h0 are addresses of floats, not the base sizes themselves.
Rect scaled_rect(uint8_t* rdram, recomp_context* ctx, uint32_t w0, uint32_t h0) {
    return {scaled(rdram, static_cast<int32_t>(abi::a1(ctx)), mem::gfx_width, w0),
            scaled(rdram, static_cast<int32_t>(abi::a2(ctx)), mem::gfx_height, h0),
            scaled(rdram, static_cast<int32_t>(abi::a3(ctx)), mem::gfx_width, w0),
            scaled(rdram, static_cast<int32_t>(abi::arg(rdram, ctx, 4)), mem::gfx_height, h0)};
}

// The pipe sync lets earlier drawing finish before the cycle type changes to fill; the render mode
// is then cleared, as fill mode does no blending.
uint32_t begin_fill(uint8_t* rdram, uint32_t c) {
    c = video::put(rdram, c, 0xE7000000u, 0);
    c = video::put(rdram, c, 0xE3000A01u, 0x00300000u);
    return video::put(rdram, c, 0xE200001Cu, 0);
}

}  // namespace

GAME_FUNC(func_80005FBC) { abi::ret(ctx, begin_fill(rdram, abi::a0(ctx))); }

GAME_FUNC(func_800061D8) {
    uint32_t c = video::put(rdram, abi::a0(ctx), 0xE7000000u, 0);
    // Back to the one-cycle type, again after a sync, with a render mode for normal drawing set
    // next.
    c = video::put(rdram, c, 0xE3000A01u, 0);
    abi::ret(ctx, video::put(rdram, c, 0xE200001Cu, 0x00552078u));
}

GAME_FUNC(func_80006004) {
    const Rect r = scaled_rect(rdram, ctx, mem::gfx_fill_rgba_w0, mem::gfx_fill_rgba_h0);
    const uint32_t red = abi::arg(rdram, ctx, 5) & 0xFF, green = abi::arg(rdram, ctx, 6) & 0xFF;
    const uint32_t blue = abi::arg(rdram, ctx, 7) & 0xFF, alpha = abi::arg(rdram, ctx, 8) & 0xFF;
    uint32_t colour;
    if (mem_u8(rdram, mem::gfx_depth) == 16) {
        // Packs five bits a colour and one of alpha. Red 255, green 128, blue 0, alpha 255 give
        // 0xFC01. The fill register is 32 bits wide and covers two such pixels, so the value is
        // doubled to 0xFC01FC01.
        const uint32_t c = ((red << 8) & 0xF800u) | ((green << 3) & 0x7C0u) | ((blue >> 2) & 0x3Eu) | (alpha & 1u);
        colour = c | (c << 16);
    } else {
        colour = (red << 24) | (green << 16) | (blue << 8) | alpha;
    }
    uint32_t c = video::put(rdram, abi::a0(ctx), 0xE7000000u, 0);
    c = video::put(rdram, c, 0xF7000000u, colour);
    abi::ret(ctx, video::fill_rect(rdram, c, r.x0, r.y0, r.x1, r.y1));
}

GAME_FUNC(func_80005E2C) {
    const Rect r = scaled_rect(rdram, ctx, mem::gfx_fill_mode_w0, mem::gfx_fill_mode_h0);
    uint32_t c = begin_fill(rdram, abi::a0(ctx));
    // The fill word goes in unchanged, so the caller must have packed it for the current depth.
    c = video::put(rdram, c, 0xF7000000u, abi::arg(rdram, ctx, 5));
    abi::ret(ctx, video::fill_rect(rdram, c, r.x0, r.y0, r.x1, r.y1));
}

GAME_FUNC(FillRect) {
    const Rect r = scaled_rect(rdram, ctx, mem::gfx_fill_depth_w0, mem::gfx_fill_depth_h0);
    uint32_t c = begin_fill(rdram, abi::a0(ctx));
    // The rectangle unit writes to the colour image, so that is pointed at the depth buffer for
    // one fill. Depth values are 16 bits whatever the screen depth, and 0xFFFC is the farthest
    // one.
    c = video::put(rdram, c, video::color_image_word(rdram, 16), mem_u32(rdram, mem::gfx_depth_buffer));
    c = video::put(rdram, c, 0xF7000000u, 0xFFFCFFFCu);
    c = video::fill_rect(rdram, c, r.x0, r.y0, r.x1, r.y1);
    // The fill must finish before the colour image moves back. Without the move, later drawing
    // would land in the depth buffer. The list is still in fill mode on return.
    c = video::put(rdram, c, 0xE7000000u, 0);
    const uint32_t fb = mem_u32(rdram, mem::gfx_frame_buffer + 4u * mem_u8(rdram, mem::gfx_frame_index));
    abi::ret(ctx, video::put(rdram, c, video::color_image_word(rdram, mem_u8(rdram, mem::gfx_depth)), fb));
}

GAME_FUNC(FillScreen) {
    auto scale = [&](uint32_t v, uint32_t size_field, uint32_t base) {
        const float s = static_cast<float>(mem_u16(rdram, size_field)) / recomp::load_f32(rdram, base);
        // Corners are taken as unsigned 16-bit values here, unlike in scaled_rect, so none is
        // negative.
        return recomp::trunc_w_s(static_cast<float>(v & 0xFFFFu) * s);
    };
    const int32_t x0 = scale(abi::a1(ctx), mem::gfx_width, mem::gfx_fill_screen_w0);
    const int32_t y0 = scale(abi::a2(ctx), mem::gfx_height, mem::gfx_fill_screen_h0);
    const int32_t x1 = scale(abi::a3(ctx), mem::gfx_width, mem::gfx_fill_screen_w0);
    const int32_t y1 = scale(abi::arg(rdram, ctx, 4), mem::gfx_height, mem::gfx_fill_screen_h0);
    const uint32_t red = abi::arg(rdram, ctx, 5) & 0xFF, green = abi::arg(rdram, ctx, 6) & 0xFF;
    const uint32_t blue = abi::arg(rdram, ctx, 7) & 0xFF, alpha = abi::arg(rdram, ctx, 8) & 0xFF;
    uint32_t colour;
    if (mem_u8(rdram, mem::gfx_depth) == 16) {
        const uint32_t c = ((red & 0xF8u) << 8) | ((green & 0xF8u) << 3) | ((blue & 0xF8u) >> 2) | (alpha & 1u);
        colour = c | (c << 16);
    } else {
        colour = (red << 24) | (green << 16) | (blue << 8) | alpha;
    }
    // An edge of 0 stays at 0 instead of wrapping round when 1 is taken off.
    const uint32_t lx = x1 - 1 < 0 ? 0u : static_cast<uint32_t>(x1 - 1);
    const uint32_t ly = y1 - 1 < 0 ? 0u : static_cast<uint32_t>(y1 - 1);
    const uint32_t ux = x0 < 1 ? 0u : static_cast<uint32_t>(x0);
    const uint32_t uy = y0 < 1 ? 0u : static_cast<uint32_t>(y0);
    uint32_t c = begin_fill(rdram, abi::a0(ctx));
    c = video::put(rdram, c, 0xF7000000u, colour);
    abi::ret(ctx, video::put(rdram, c, 0xF6000000u | ((lx << 14) & 0xFFC000u) | ((ly << 2) & 0xFFCu),
                             ((ux & 0x3FFu) << 14) | ((uy << 2) & 0xFFCu)));
}

}  // namespace game
