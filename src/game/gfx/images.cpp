// Image items, the image drawing modes, and the tinted rectangle.
#include "assets/assets.h"
#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "gfx/hooks.h"
#include "recomp/float_conv.h"
#include "memory/memory.h"
#include "memory/records/world.h"

namespace game {
namespace {

using recomp::load_f32;
using recomp::mem_u16;
using recomp::mem_u32;

// A corner in 10.2 fixed point for a texture rectangle: (c * 4) as s16, 0 when negative, 12 bits.
uint32_t rect_field(int32_t c) {
    // The cast wraps before the sign test: 320 gives 1280 (0x500), -3 gives -12 and so 0, and 8192
    // gives 32768, which wraps negative and also becomes 0.
    const int16_t v = static_cast<int16_t>(c * 4);
    return v < 0 ? 0u : static_cast<uint32_t>(v) & 0xFFFu;
}

// Texture start of a corner left of or above the screen edge.
int32_t edge_start(int16_t corner10_2, bool negative, int16_t step) {
    // rect_field moves a negative corner to 0, so the texture must start further in by the part
    // cut off. A corner at -10 is -40 in 10.2; with a step of 1024 that is -40960 >> 7 = -320,
    // returned as 320. The clamp keeps the result from taking the opposite sign to step.
    if (!negative) return 0;
    int32_t q = (static_cast<int32_t>(corner10_2) * step) >> 7;
    q = step < 0 ? (q > 0 ? q : 0) : (q < 0 ? q : 0);
    return -q;
}

}  // namespace

GAME_FUNC(LoadBundleImage) {
    const uint32_t id = abi::a0(ctx);
    // An item from the hook is the whole answer, and neither bundle call is made.
    if (const uint32_t item = hooks::gfx::item_icon(rdram, ctx, id); item != 0) {
        abi::ret(ctx, item);
        return;
    }
    abi::call(SetBundleLoadPrivate, rdram, ctx);
    abi::ret(ctx, abi::call(LoadBundleItem, rdram, ctx, id));
}

GAME_FUNC(InitBundleImageData) {
    const uint32_t item = abi::a0(ctx);
    namespace ii = mem::image_item;
    const uint16_t format = mem_u16(rdram, item + ii::format);
    // Palette and texels arrive as offsets from item + stored and are replaced in place by
    // addresses, so this must run once per item: a second run would add the base again. Formats
    // other than 4 and 7 get palette 0.
    mem_u32(rdram, item + ii::palette) = (format == 4 || format == 7) ? item + ii::stored + mem_u32(rdram, item + ii::palette) : 0;
    mem_u32(rdram, item + ii::texels) = item + ii::stored + mem_u32(rdram, item + ii::texels);
}

// Shares release_item with func_80099544, but passes kind 8, -1 where that one passes the offset
// of its data field, and no callback.
GAME_FUNC(FreeBundleImage) { assets::release_item(rdram, ctx, abi::a0(ctx), 8, -1, mem::gfx_image_tag); }

GAME_FUNC(BeginImageDrawing) {
    uint32_t gfx = abi::a0(ctx);
    const uint8_t flags = static_cast<uint8_t>(abi::a1(ctx));
    const int32_t width = static_cast<int32_t>(abi::a2(ctx)), height = static_cast<int32_t>(abi::a3(ctx));
    // The scale stays in memory for DrawTintedRect, so this has to run first. With an
    // image_scale_width of 320, a width of 640 gives 2.0.
    recomp::store_f32(rdram, mem::gfx_image_scale_x,
                      static_cast<float>(width) / load_f32(rdram, mem::image_scale_width));
    recomp::store_f32(rdram, mem::gfx_image_scale_y,
                      static_cast<float>(height) / load_f32(rdram, mem::image_scale_height));
    append_command(rdram, gfx, 0xE7000000, 0);
    append_command(rdram, gfx, 0xE3000A01, 0);
    append_command(rdram, gfx, 0xE3000800, 0x00800000);
    append_command(rdram, gfx, 0xE3001801, 0);
    append_command(rdram, gfx, 0xE3001A01, 0);
    append_command(rdram, gfx, 0xE3000C00, 0);
    append_command(rdram, gfx, 0xE3000F00, 0);
    append_command(rdram, gfx, 0xE3001201, 0x00002000);
    append_command(rdram, gfx, 0xE3001402, 0x00000C00);
    append_command(rdram, gfx, 0xE3000D01, 0);
    append_command(rdram, gfx, 0xE3001700, 0);
    append_command(rdram, gfx, 0xD9000000, 0);
    append_command(rdram, gfx, 0xD7000000, 0);
    // Bits 2 and 4 of flags are independent: 2 picks this word, 4 the pair below.
    append_command(rdram, gfx, 0xE200001C, (flags & 2) ? 0x00504240u : 0x0F0A4000u);
    if (flags & 4)
        append_command(rdram, gfx, 0xFC119623, 0xFF2FFFFF);
    else
        append_command(rdram, gfx, 0xFCFFFFFF, 0xFFFCF279);
    abi::ret(ctx, gfx);
}

GAME_FUNC(DrawTintedRect) {
    uint32_t gfx = abi::a0(ctx);
    const uint16_t x0 = static_cast<uint16_t>(abi::a1(ctx)), y0 = static_cast<uint16_t>(abi::a2(ctx));
    const uint16_t x1 = static_cast<uint16_t>(abi::a3(ctx)), y1 = static_cast<uint16_t>(abi::arg(rdram, ctx, 4));
    const uint32_t r = abi::arg(rdram, ctx, 5) & 0xFF, g = abi::arg(rdram, ctx, 6) & 0xFF;
    const uint32_t b = abi::arg(rdram, ctx, 7) & 0xFF, a = abi::arg(rdram, ctx, 8) & 0xFF;
    const float sx = load_f32(rdram, mem::gfx_image_scale_x), sy = load_f32(rdram, mem::gfx_image_scale_y);
    // Corners are read as unsigned 16 bits and cut to s16 only after scaling: -1 arrives as 65535,
    // and at scale 2.0 becomes 131070, which the cast turns into -2.
    const int16_t ulx = static_cast<int16_t>(recomp::trunc_w_s(static_cast<float>(x0) * sx));
    const int16_t uly = static_cast<int16_t>(recomp::trunc_w_s(static_cast<float>(y0) * sy));
    const int16_t lrx = static_cast<int16_t>(recomp::trunc_w_s(static_cast<float>(x1) * sx));
    const int16_t lry = static_cast<int16_t>(recomp::trunc_w_s(static_cast<float>(y1) * sy));
    const float k = load_f32(rdram, mem::rectangle_texel_step), m = load_f32(rdram, mem::rectangle_step_scale);
    // The step is inverse to the truncated on-screen size, so a rectangle twice as wide gets half
    // the dsdx.
    const int16_t dsdx = static_cast<int16_t>(recomp::trunc_w_s((k / static_cast<float>(lrx - ulx)) * m));
    const int16_t dtdy = static_cast<int16_t>(recomp::trunc_w_s((k / static_cast<float>(lry - uly)) * m));

    append_command(rdram, gfx, 0xE7000000, 0);
    append_command(rdram, gfx, 0xFA000000, r << 24 | g << 16 | b << 8 | a);
    append_command(rdram, gfx, 0xE3001001, 0);
    append_command(rdram, gfx, 0xFD680007, mem::gfx_tint_texture);
    append_command(rdram, gfx, 0xF5680800, 0x07080200);
    append_command(rdram, gfx, 0xE6000000, 0);
    append_command(rdram, gfx, 0xF4000000, 0x07070070);
    append_command(rdram, gfx, 0xE7000000, 0);
    append_command(rdram, gfx, 0xF5680800, 0x00080200);
    append_command(rdram, gfx, 0xF2000000, 0x00070070);
    // The lower right corner goes in the first word and the upper left in the second: (10, 20) to
    // (110, 70) gives 0xE41B8118 and 0x00028050. The next two commands complete the rectangle and
    // must follow it directly.
    append_command(rdram, gfx, 0xE4000000 | rect_field(lrx) << 12 | rect_field(lry), rect_field(ulx) << 12 | rect_field(uly));
    const int32_t s = edge_start(static_cast<int16_t>(ulx * 4), static_cast<int16_t>(ulx * 4) < 0, dsdx);
    const int32_t t = edge_start(static_cast<int16_t>(uly * 4), uly * 4 < 0, dtdy);
    append_command(rdram, gfx, 0xE1000000, static_cast<uint32_t>(s) << 16 | (static_cast<uint32_t>(t) & 0xFFFF));
    // Going through uint16_t keeps the sign bits of a negative dtdy out of the dsdx half.
    append_command(rdram, gfx, 0xF1000000, static_cast<uint32_t>(static_cast<uint16_t>(dsdx)) << 16 | static_cast<uint16_t>(dtdy));
    abi::ret(ctx, gfx);
}

}  // namespace game
