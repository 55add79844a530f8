// DrawImageRegion: a rectangle of an image as texture-memory strips and texture rectangles.
#include <array>

#include "memory/prelude.h"
#include "crash/crash.h"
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

struct Format {
    uint32_t tile_format;  // RGBA 0, CI 2, IA 3, I 4
    uint32_t size;         // texel size code as loaded: 8-bit 1, 16-bit 2, 32-bit 3
    uint32_t pad;          // rows padded to a multiple of this many texels
    uint32_t bits;         // bits per texel in the image
    uint32_t budget;       // texture-memory bytes for texel rows
    uint32_t strip_float;  // game constant converting strip rows to screen height
};

constexpr Format kFormats[9] = {
    {0, 3, 2, 32, 4096, mem::strip_rows_rgba32}, {0, 2, 4, 16, 4096, mem::strip_rows_16bit},
    {3, 2, 4, 16, 4096, mem::strip_rows_16bit},  {2, 1, 8, 8, 2048, mem::strip_rows_8bit},
    {3, 1, 8, 8, 4096, mem::strip_rows_8bit},    {4, 1, 8, 8, 4096, mem::strip_rows_8bit},
    {2, 1, 16, 4, 2048, mem::strip_rows_4bit},   {3, 1, 16, 4, 4096, mem::strip_rows_4bit},
    {4, 1, 16, 4, 4096, mem::strip_rows_4bit},
};

static_assert([] {
    for (const Format& f : kFormats)
        if (f.pad == 0 || (f.pad & (f.pad - 1)) != 0) return false;
    return true;
}(), "every pad is a power of two");

// 4096 / r for every row size r up to 4096 (a table rather than a divide for every glyph of
// a text). A budget of 2048 fits half as many: floor(floor(4096 / r) / 2) = floor(2048 / r).
constexpr uint32_t largest_budget = 4096;
constexpr auto rows_in_largest = [] {
    std::array<uint16_t, largest_budget + 1> q{};
    for (uint32_t r = 1; r <= largest_budget; r++) q[r] = static_cast<uint16_t>(largest_budget / r);
    return q;
}();
static_assert([] {
    for (const Format& f : kFormats)
        if (f.budget != largest_budget && f.budget * 2 != largest_budget) return false;
    return true;
}(), "every budget is the largest or half of it");
// How many rows of `row_bytes` (1..budget) fit in a budget of the format table.
constexpr uint32_t rows_in(uint32_t budget, uint32_t row_bytes) {
    return static_cast<uint32_t>(rows_in_largest[row_bytes]) >> (budget == largest_budget ? 0 : 1);
}

static_assert([] {
    for (uint32_t r = 1; r <= largest_budget; r++)
        if (rows_in(largest_budget, r) != largest_budget / r || rows_in(largest_budget / 2, r) != largest_budget / 2 / r)
            return false;
    return true;
}(), "the table gives every quotient of a budget by a row size");

// A rectangle corner in 10.2: below 1 it is written as 0; cut to 12 bits.
uint32_t corner(float c) {
    const int32_t v = recomp::trunc_w_s(c);
    return v < 1 ? 0u : static_cast<uint32_t>(v) & 0xFFFu;
}

}  // namespace

GAME_FUNC(DrawImageRegion) {
    if (uint32_t result = 0; hooks::gfx::page_draw(rdram, ctx, &result)) {
        abi::ret(ctx, result);
        return;
    }
    const uint32_t first = abi::a0(ctx);
    uint32_t gfx = first;
    const uint32_t image = abi::a1(ctx);
    const float x = abi::arg_float_word(abi::a2(ctx)), y = abi::arg_float_word(abi::a3(ctx));
    auto stack = [&](int i) { return abi::arg(rdram, ctx, i); };
    const uint32_t x0 = stack(4) & 0xFFFF, y0 = stack(5) & 0xFFFF, x1 = stack(6) & 0xFFFF, y1 = stack(7) & 0xFFFF;
    const float scale_x = abi::arg_float_word(stack(8)), scale_y = abi::arg_float_word(stack(9));
    const uint32_t r = stack(10) & 0xFF, g = stack(11) & 0xFF, b = stack(12) & 0xFF, a = stack(13) & 0xFF;

    const float gx = load_f32(rdram, mem::gfx_image_scale_x), gy = load_f32(rdram, mem::gfx_image_scale_y);
    const float c4 = load_f32(rdram, mem::image_position_scale);
    const float sx = scale_x * gx, sy = scale_y * gy;
    const float X = x * gx * c4;
    float Y = y * gy * c4;
    const float width = static_cast<float>(static_cast<int32_t>(x1 - x0)) * sx * c4;

    append_command(rdram, gfx, 0xE7000000, 0);
    append_command(rdram, gfx, 0xFA000000, r << 24 | g << 16 | b << 8 | a);
    const float step = load_f32(rdram, mem::image_texel_step);
    const int32_t dsdx = recomp::trunc_w_s(step / sx), dtdy = recomp::trunc_w_s(step / sy);

    const uint32_t format = mem_u16(rdram, image + mem::image_item::format);
    if (format < 1 || format > 9) {
        crash_from(rdram, ctx, fn::DrawImageRegion);
    }
    const Format& f = kFormats[format - 1];
    if (format == 4 || format == 7) {
        append_command(rdram, gfx, 0xE3001001, 0x8000);
        append_command(rdram, gfx, 0xFD100000, mem_u32(rdram, image + mem::image_item::palette));
        append_command(rdram, gfx, 0xE8000000, 0);
        append_command(rdram, gfx, 0xF5000100, 0x07000000);
        append_command(rdram, gfx, 0xE6000000, 0);
        append_command(rdram, gfx, 0xF0000000, format == 4 ? 0x073FC000u : 0x0703C000u);
        append_command(rdram, gfx, 0xE7000000, 0);
    } else {
        append_command(rdram, gfx, 0xE3001001, 0);
    }

    const bool four_bit = f.bits == 4;
    const uint32_t w = x1 - x0;
    // Every glyph of a text comes here: the pad is a power of two (a mask rather than a
    // divide), and a row wider than the budget fits no times at all.
    const uint32_t padded = (w + f.pad - 1) & ~(f.pad - 1);
    const uint32_t row_bytes = padded * f.bits / 8;
    const uint32_t rows_fit = row_bytes == 0 || row_bytes > f.budget ? 0 : rows_in(f.budget, row_bytes);
    // Strips draw rows_fit - 1 rows and load one more; rows that leave no room for that
    // cannot be drawn this way (the game's images never have them).
    if (rows_fit < 2) {
        abi::ret(ctx, gfx);
        return;
    }
    const uint32_t n = rows_fit - 1;
    const uint32_t h = y1 - y0;
    uint32_t full = h < n ? 0 : h / n, last = h < n ? h : h % n;  // one strip for most images
    if (last == 0 && full > 0) {
        full -= 1;
        last = n;
    }
    const uint32_t image_width = mem_u16(rdram, image + mem::image_item::width);
    const uint32_t timg_width = four_bit ? image_width / 2 : image_width;
    const uint32_t line = format <= 3 ? (w + 3) / 4 : format <= 6 ? (w + 7) / 8 : (w + 14) / 16;
    const uint32_t tile_word = 0xF5000000u | f.tile_format << 21 | f.size << 19 | line << 9;
    const uint32_t tile0_word = four_bit ? (0xF5000000u | f.tile_format << 21 | line << 9) : tile_word;
    const uint32_t load_x0 = four_bit ? x0 / 2 : x0, load_x1 = four_bit ? (x1 - 1) / 2 : x1 - 1;
    const float strip_float = load_f32(rdram, f.strip_float);
    const uint32_t pixels = mem_u32(rdram, image + mem::image_item::texels);

    uint32_t t = y0;
    for (uint32_t strip = 0; strip <= full && h != 0; strip++) {
        const uint32_t rows = strip < full ? n : last;
        if (rows == 0) break;
        const float height = static_cast<float>(static_cast<int32_t>(rows)) * sy * strip_float;
        append_command(rdram, gfx, 0xFD000000u | f.tile_format << 21 | f.size << 19 | ((timg_width - 1) & 0xFFF), pixels);
        append_command(rdram, gfx, tile_word, 0x07080200);
        append_command(rdram, gfx, 0xE6000000, 0);
        append_command(rdram, gfx, 0xF4000000u | (load_x0 * 4) << 12 | (t * 4), 0x07000000u | (load_x1 * 4) << 12 | ((t + rows) * 4));
        append_command(rdram, gfx, 0xE7000000, 0);
        append_command(rdram, gfx, tile0_word, 0x00080200);
        append_command(rdram, gfx, 0xF2000000u | (x0 * 4) << 12 | (t * 4), ((x1 - 1) * 4) << 12 | ((t + rows) * 4));
        append_command(rdram, gfx, 0xF2000000u, ((w - 1) * 4) << 12 | (rows * 4));
        append_command(rdram, gfx, 0xE4000000u | corner(X + width) << 12 | corner(Y + height), corner(X) << 12 | corner(Y));
        const int32_t xi = recomp::trunc_w_s(X), yi = recomp::trunc_w_s(Y);
        const int32_t s = xi < 0 ? static_cast<int32_t>(static_cast<uint32_t>(-xi) * static_cast<uint32_t>(dsdx)) >> 7 : 0;
        const int32_t tt = yi < 0 ? static_cast<int32_t>(static_cast<uint32_t>(-yi) * static_cast<uint32_t>(dtdy)) >> 7 : 0;
        append_command(rdram, gfx, 0xE1000000, static_cast<uint32_t>(s) << 16 | (static_cast<uint32_t>(tt) & 0xFFFF));
        append_command(rdram, gfx, 0xF1000000, static_cast<uint32_t>(dsdx) << 16 | (static_cast<uint32_t>(dtdy) & 0xFFFF));
        Y = Y + height;
        t += rows;
    }
    gfx = hooks::gfx::after_draw(rdram, ctx, first, gfx);
    abi::ret(ctx, gfx);
}

GAME_FUNC(DrawImage) {
    const uint32_t gfx = abi::a0(ctx), image = abi::a1(ctx), x = abi::a2(ctx), y = abi::a3(ctx);
    uint32_t tail[6];
    for (int i = 0; i < 6; i++) tail[i] = abi::arg(rdram, ctx, 4 + i);
    const uint32_t w = mem_u16(rdram, image + mem::image_item::width), h = mem_u16(rdram, image + mem::image_item::height);
    abi::ret(ctx, call_game(rdram, ctx, DrawImageRegion,
                            {gfx, image, x, y, 0, 0, w, h, tail[0], tail[1], tail[2], tail[3], tail[4], tail[5]}));
}

}  // namespace game
