/*
 * Scales a rectangle of the current frame buffer into a smaller or larger image at dst, taking one
 * source pixel for each output pixel without blending. The source may hold 16-bit or 32-bit
 * pixels, and Source hides which. Outputs of 32 and 16 bits need one pass; 8 and 4 bits need two
 * over the same samples, the first finding the grey range and the second stretching it.
 */
#include <vector>

#include "memory/prelude.h"
#include "crash/crash.h"
#include "debugdraw/debugdraw.h"
#include "recomp/float_conv.h"
#include "video/video.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

struct Source {
    // Here row is the width in pixels, not bytes; pixel() scales the index by 2 or 4.
    uint32_t base, row;
    bool deep;  // 32-bit pixels
    uint32_t pixel(uint8_t* rdram, uint32_t x, uint32_t y) const {
        const uint32_t i = y * row + x;
        return deep ? mem_u32(rdram, base + 4 * i) : mem_u16(rdram, base + 2 * i);
    }
    // The result runs to 255 for deep pixels but only to 31 for 16-bit ones; the range stretch
    // evens this out.
    uint32_t grey(uint8_t* rdram, uint32_t x, uint32_t y) const {
        const uint32_t p = pixel(rdram, x, y);
        if (deep) return (((p >> 24) & 0xFF) + ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF)) / 3;
        return (((p >> 11) & 31) + ((p >> 6) & 31) + ((p >> 1) & 31)) / 3;
    }
};
}  // namespace

GAME_FUNC(func_80006984) {
    const uint32_t dst = abi::a0(ctx);
    const uint32_t width = abi::a1(ctx) & 0xFFFF, height = abi::a2(ctx) & 0xFFFF, bits = abi::a3(ctx) & 0xFF;
    const uint32_t x0 = abi::arg(rdram, ctx, 4) & 0xFFFF, y0 = abi::arg(rdram, ctx, 5) & 0xFFFF;
    const uint32_t x1 = abi::arg(rdram, ctx, 6) & 0xFFFF, y1 = abi::arg(rdram, ctx, 7) & 0xFFFF;
    if (dst == 0 || (bits != 4 && bits != 8 && bits != 16 && bits != 32)) crash_from(rdram, ctx, fn::func_80006984);
    const Source src{mem_u32(rdram, mem::gfx_frame_buffer + 4u * mem_u8(rdram, mem::gfx_frame_index)), mem_u16(rdram, mem::gfx_width),
                     mem_u8(rdram, mem::gfx_depth) != 16};
    // The difference is taken as signed, so y1 below y0 gives a negative step and a flipped
    // picture. The end is exclusive: 0 to 240 over 120 rows steps by 2 and last samples row 238.
    const float step_y = static_cast<float>(static_cast<int32_t>(y1 - y0)) / static_cast<float>(height);
    const float step_x = static_cast<float>(static_cast<int32_t>(x1 - x0)) / static_cast<float>(width);
    // Visits every sampled source pixel in output order.
    auto each = [&](auto&& visit) {
        // Positions are summed step by step, so rounding carries along; computing them by
        // multiplication could pick other pixels.
        float sy = static_cast<float>(y0);
        for (uint32_t v = 0; v < height; v++, sy = sy + step_y) {
            float sx = static_cast<float>(x0);
            for (uint32_t u = 0; u < width; u++, sx = sx + step_x)
                visit(u, v, static_cast<uint32_t>(recomp::trunc_w_s(sx)), static_cast<uint32_t>(recomp::trunc_w_s(sy)));
        }
    };
    if (bits == 32) {
        each([&](uint32_t u, uint32_t v, uint32_t x, uint32_t y) {
            const uint32_t p = src.pixel(rdram, x, y);
            mem_u32(rdram, dst + 4 * (v * width + u)) =
                src.deep ? (p | 0xFFu)
                         : ((p & 0xF800u) << 16) | (((p >> 6) & 0x1Fu) << 19) | ((p & 0x3Eu) << 10) | 0xFFu;
        });
    } else if (bits == 16) {
        each([&](uint32_t u, uint32_t v, uint32_t x, uint32_t y) {
            const uint32_t p = src.pixel(rdram, x, y);
            // Keeps the top five bits of each colour and sets the alpha bit: 0xFF8000FF becomes
            // 0xFC01.
            mem_u16(rdram, dst + 2 * (v * width + u)) = static_cast<uint16_t>(
                src.deep ? ((p >> 16) & 0xF800u) | ((p >> 13) & 0x7C0u) | ((p >> 10) & 0x3Eu) | 1u : p | 1u);
        });
    } else {
        uint32_t darkest = 255, brightest = 0;
        each([&](uint32_t, uint32_t, uint32_t x, uint32_t y) {
            const uint32_t g = src.grey(rdram, x, y);
            if (g < darkest) darkest = g;
            if (g > brightest) brightest = g;
        });
        const float scale = recomp::load_f32(rdram, mem::grey_scale);
        // Two pixels a byte for 4 bits; an odd width rounds its row up to whole bytes so
        // that no row runs into the next one.
        const uint32_t stride = bits == 8 ? width : (width + 1) / 2;
        each([&](uint32_t u, uint32_t v, uint32_t x, uint32_t y) {
            const uint32_t g = src.grey(rdram, x, y);
            // A picture of one grey has no range to stretch: it maps to 0.
            uint32_t value = 0;
            if (brightest > darkest) {
                const float f = static_cast<float>(g - darkest) / static_cast<float>(brightest - darkest);
                value = static_cast<uint32_t>(recomp::trunc_w_s(f * scale)) & 0xFFu;
            }
            if (bits == 8) {
                mem_u8(rdram, dst + v * stride + u) = static_cast<uint8_t>(value);
            } else {
                const uint32_t a = dst + v * stride + u / 2;
                const uint32_t nibble = value >> 4;
                // The even pixel overwrites the whole byte and the odd one adds its low half, so
                // the left-to-right order matters and dst needs no clearing. Values 0xA7 then 0x3C
                // give 0xA3.
                if ((u & 1u) == 0)
                    mem_u8(rdram, a) = static_cast<uint8_t>(nibble << 4);
                else
                    mem_u8(rdram, a) = static_cast<uint8_t>(mem_u8(rdram, a) | nibble);
            }
        });
    }
}

}  // namespace game
