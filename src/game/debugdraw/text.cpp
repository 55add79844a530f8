#include "memory/prelude.h"
#include "debugdraw/debugdraw.h"
#include "recomp/float_conv.h"
#include "video/video.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using video::put;

namespace {

// The primitive colour of four byte arguments from argument `first` on: red, green, blue, alpha.
uint32_t colour_arguments(uint8_t* rdram, recomp_context* ctx, int first) {
    return ((abi::arg(rdram, ctx, first) & 0xFF) << 24) | ((abi::arg(rdram, ctx, first + 1) & 0xFF) << 16) |
           ((abi::arg(rdram, ctx, first + 2) & 0xFF) << 8) | (abi::arg(rdram, ctx, first + 3) & 0xFF);
}

// The modes both texture drawers start with: one cycle, no geometry modes, the translucent
// render mode and the texel times the primitive colour, in `colour`.
uint32_t put_texture_setup(uint8_t* rdram, uint32_t c, uint32_t colour) {
    static constexpr uint32_t setup[14][2] = {
        {0xE7000000, 0},          {0xE3000A01, 0},          {0xE3000800, 0x00800000}, {0xE3001801, 0},
        {0xE3000C00, 0},          {0xE3000F00, 0},          {0xE3001201, 0x00002000}, {0xE3001402, 0x00000C00},
        {0xE3000D01, 0},          {0xE3001700, 0},          {0xD9000000, 0},          {0xD7000000, 0},
        {0xE200001C, 0x00504240}, {0xFC119623, 0xFF2FFFFF}};
    for (const auto& s : setup) c = put(rdram, c, s[0], s[1]);
    c = put(rdram, c, 0xFA000000u, colour);
    return put(rdram, c, 0xE3001001u, 0);
}

// A design coordinate on the screen: times the scale, truncated to 16 bits.
uint16_t screen_coordinate(uint32_t v, float scale) {
    return static_cast<uint16_t>(recomp::trunc_l_s(static_cast<float>(static_cast<int32_t>(v)) * scale));
}

// A texture rectangle from (x0, y0) to (x1, y1) in screen pixels, tile 0. The corners are
// unsigned 16-bit screen coordinates, so none lies left of or above the screen.
uint32_t put_texture_rectangle(uint8_t* rdram, uint32_t c, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return put(rdram, c, 0xE4000000u | (((x1 * 4u) & 0xFFFu) << 12) | ((y1 * 4u) & 0xFFCu),
               ((x0 & 0x3FFu) << 14) | ((y0 * 4u) & 0xFFCu));
}

}  // namespace

GAME_FUNC(func_80007598) {
    uint32_t c = abi::a0(ctx);
    const uint32_t text = abi::a1(ctx);
    const uint32_t x = abi::a2(ctx), y = abi::a3(ctx);
    c = put_texture_setup(rdram, c, colour_arguments(rdram, ctx, 4));

    const uint32_t width = mem_u16(rdram, mem::gfx_width);
    const float sx = static_cast<float>(width) / recomp::load_f32(rdram, mem::text_w0);
    const float sy = static_cast<float>(mem_u16(rdram, mem::gfx_height)) / recomp::load_f32(rdram, mem::text_h0);
    const uint16_t start_x = screen_coordinate(x, sx);
    uint16_t px = start_x;
    uint16_t py = screen_coordinate(y, sy);
    const uint32_t font = mem_u32(rdram, mem::gfx_font);
    for (uint32_t i = 0;; i++) {
        const uint8_t ch = mem_u8(rdram, text + i);
        if (ch == 0) break;
        if (ch == 10 || px >= width) {
            py = static_cast<uint16_t>(py + 10);
            px = start_x;
            if (ch == 10) continue;
        }
        const uint32_t g = ch - 32u;
        c = put(rdram, c, 0xFD680003u, font + g * 32u);
        c = put(rdram, c, 0xF5680400u, 0x07080200u);
        c = put(rdram, c, 0xE6000000u, 0);
        c = put(rdram, c, 0xF4000000u, 0x07038070u);
        c = put(rdram, c, 0xE7000000u, 0);
        c = put(rdram, c, 0xF5600400u, 0x00080200u);
        c = put(rdram, c, 0xF2000000u, 0x00070070u);
        c = put_texture_rectangle(rdram, c, px, py, px + 8u, py + 8u);
        c = put(rdram, c, 0xE1000000u, 0);
        c = put(rdram, c, 0xF1000000u, 0x04000400u);
        px = static_cast<uint16_t>(px + 8);
    }
    abi::ret(ctx, c);
}

// The white texture stretched over a rectangle: the same modes as the debug text, the 8 x 8
// texture loaded as 8-bit intensity and alpha, and texture steps that spread it over the
// rectangle's screen width and height. A zero width or height gives a step of 0.
GAME_FUNC(func_80007000) {
    uint32_t c = abi::a0(ctx);
    const uint32_t x0 = abi::a1(ctx), y0 = abi::a2(ctx), x1 = abi::a3(ctx), y1 = abi::arg(rdram, ctx, 4) & 0xFFFFu;
    c = put_texture_setup(rdram, c, colour_arguments(rdram, ctx, 5));

    const float sx = static_cast<float>(mem_u16(rdram, mem::gfx_width)) / recomp::load_f32(rdram, mem::rect_w0);
    const float sy = static_cast<float>(mem_u16(rdram, mem::gfx_height)) / recomp::load_f32(rdram, mem::rect_h0);
    const uint16_t left = screen_coordinate(x0, sx), top = screen_coordinate(y0, sy);
    const uint16_t right = screen_coordinate(x1, sx), bottom = screen_coordinate(y1, sy);
    const float span = recomp::load_f32(rdram, mem::rect_span);
    const uint32_t dsdx = static_cast<uint32_t>(recomp::trunc_w_s(span / static_cast<float>(right - left)));
    const uint32_t dtdy = static_cast<uint32_t>(recomp::trunc_w_s(span / static_cast<float>(bottom - top)));

    c = put(rdram, c, 0xFD680007u, mem_u32(rdram, mem::gfx_white));
    c = put(rdram, c, 0xF5680000u, 0x07080000u);
    c = put(rdram, c, 0xE6000000u, 0);
    c = put(rdram, c, 0xF4000000u, 0x07070000u);
    c = put(rdram, c, 0xE7000000u, 0);
    c = put(rdram, c, 0xF5600400u, 0x00080200u);
    c = put(rdram, c, 0xF2000000u, 0x00070070u);
    c = put_texture_rectangle(rdram, c, left, top, right, bottom);
    c = put(rdram, c, 0xE1000000u, 0);
    c = put(rdram, c, 0xF1000000u, ((dsdx & 0xFFFFu) << 16) | (dtdy & 0xFFFFu));
    abi::ret(ctx, c);
}

}  // namespace game
