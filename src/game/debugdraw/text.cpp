#include "abi.h"
#include "debugdraw/debugdraw.h"
#include "recomp/float_conv.h"
#include "video/video.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;
using video::put;

GAME_FUNC(func_80007598) {
    uint32_t c = abi::a0(ctx);
    const uint32_t text = abi::a1(ctx);
    const uint32_t x = abi::a2(ctx), y = abi::a3(ctx);
    const uint32_t colour = ((abi::arg(rdram, ctx, 4) & 0xFF) << 24) | ((abi::arg(rdram, ctx, 5) & 0xFF) << 16) |
                            ((abi::arg(rdram, ctx, 6) & 0xFF) << 8) | (abi::arg(rdram, ctx, 7) & 0xFF);
    static constexpr uint32_t setup[14][2] = {
        {0xE7000000, 0},          {0xE3000A01, 0},          {0xE3000800, 0x00800000}, {0xE3001801, 0},
        {0xE3000C00, 0},          {0xE3000F00, 0},          {0xE3001201, 0x00002000}, {0xE3001402, 0x00000C00},
        {0xE3000D01, 0},          {0xE3001700, 0},          {0xD9000000, 0},          {0xD7000000, 0},
        {0xE200001C, 0x00504240}, {0xFC119623, 0xFF2FFFFF}};
    for (const auto& s : setup) c = put(rdram, c, s[0], s[1]);
    c = put(rdram, c, 0xFA000000u, colour);
    c = put(rdram, c, 0xE3001001u, 0);

    const uint32_t width = mem_u16(rdram, gfx::width);
    const float sx = static_cast<float>(width) / recomp::load_f32(rdram, debug::text_w0);
    const float sy = static_cast<float>(mem_u16(rdram, gfx::height)) / recomp::load_f32(rdram, debug::text_h0);
    const uint16_t start_x = static_cast<uint16_t>(recomp::trunc_l_s(static_cast<float>(static_cast<int32_t>(x)) * sx));
    uint16_t px = start_x;
    uint16_t py = static_cast<uint16_t>(recomp::trunc_l_s(static_cast<float>(static_cast<int32_t>(y)) * sy));
    const uint32_t font = mem_u32(rdram, gfx::font);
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
        const uint32_t X = px, Y = py;
        c = put(rdram, c, 0xE4000000u | ((((X + 8u) * 4u) & 0xFFFu) << 12) | (((Y + 8u) * 4u) & 0xFFCu),
                (X > 0 ? (X & 0x3FFu) << 14 : 0u) | (Y > 0 ? (Y * 4u) & 0xFFCu : 0u));
        c = put(rdram, c, 0xE1000000u, 0);
        c = put(rdram, c, 0xF1000000u, 0x04000400u);
        px = static_cast<uint16_t>(px + 8);
    }
    abi::ret(ctx, c);
}

}  // namespace game
