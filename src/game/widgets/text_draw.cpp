// Drawing text with the current sheet: plain (no wrap, no clip), word-wrapped and clipped
// glyph by glyph, and one clipped glyph.
#include "widgets/font_data.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::mem_u32;
using recomp::mem_u8;

namespace {

struct Clip {
    int32_t left, top, right, bottom;
};

// What of a glyph of unscaled width w and height h at (x, y) lies outside the clip
// rectangle, in source pixels (the screen overhang divided by the scale).
struct Cut {
    int32_t left, right, top, bottom;
};
// Inlined: these run once per glyph drawn.
[[gnu::always_inline]] inline Cut cut_of(int32_t x, int32_t y, int32_t w, int32_t h, Clip clip, float xs, float ys) {
    auto over = [](int32_t pixels, float scale) { return recomp::trunc_w_s(static_cast<float>(pixels) / scale); };
    Cut c{0, 0, 0, 0};
    if (clip.top > y) c.top = over(sub(clip.top, y), ys);
    if (add(y, h) > clip.bottom) c.bottom = over(sub(add(y, h), clip.bottom), ys);
    if (x < clip.left) c.left = over(sub(clip.left, x), xs);
    if (add(x, w) > clip.right) c.right = over(sub(add(x, w), clip.right), xs);
    return c;
}

// Draws the visible part of glyph g (character c) of cell `cell`; the destination moves by
// the cut in source pixels.
[[gnu::always_inline]] inline void draw_clipped(uint8_t* rdram, recomp_context* ctx, const SheetLayout& f,
                                                uint32_t cursor, uint8_t c, uint8_t g, Cell cell, int32_t x, int32_t y,
                                                Cut cut, float xs, float ys) {
    const int32_t w = f.width(rdram, g), ch = static_cast<int32_t>(f.cell_height);
    if (cut.left >= w - cut.right || cut.top >= ch - cut.bottom) return;
    const uint32_t sx = f.cell_width * cell.column, sy = cell.row * static_cast<uint32_t>(ch);
    const Source s{sx + static_cast<uint32_t>(cut.left), sy + static_cast<uint32_t>(cut.top),
                   sx + static_cast<uint32_t>(w - cut.right), static_cast<uint32_t>(ch) + sy - static_cast<uint32_t>(cut.bottom)};
    draw_glyph_region(rdram, ctx, f.font, cursor, c, add(x, cut.left), add(y, cut.top), s, xs, ys);
}

float default_scale_of(uint8_t* rdram, uint32_t font) { return FontView{rdram, font}.default_scale(); }

// Glyph g of character c at (x, y), as FontDrawText draws each one.
[[gnu::always_inline]] inline void draw_text_glyph(uint8_t* rdram, recomp_context* ctx, const FontView& f,
                                                   uint32_t cursor, uint8_t c, uint8_t g, int32_t x, int32_t y,
                                                   float xs, float ys) {
    const Cell cell = cell_of(f, g, fn::FontDrawText);
    const uint32_t sx = f.cell_width() * cell.column, sy = f.cell_height() * cell.row;
    draw_glyph_region(rdram, ctx, f.font, cursor, c, x, y, {sx, sy, sx + f.width(g), sy + f.cell_height()}, xs, ys);
}

}  // namespace

// No wrapping and no clipping: a newline returns the pen to the x given and moves it down by
// the scaled cell height.
GAME_FUNC(FontDrawText) {
    const FontView f{rdram, abi::a0(ctx)};
    const uint32_t cursor = abi::a1(ctx), text = abi::a2(ctx);
    const int32_t x0 = static_cast<int32_t>(abi::a3(ctx));
    int32_t x = x0, y = static_cast<int32_t>(abi::arg(rdram, ctx, 4));
    const float xs = abi::arg_float_word(abi::arg(rdram, ctx, 5)), ys = abi::arg_float_word(abi::arg(rdram, ctx, 6));
    if (f.image() != 0) {
        for (uint32_t p = text;; p++) {
            const uint8_t c = mem_u8(rdram, p);
            if (c == 0) break;
            const uint8_t g = glyph_of(rdram, c);
            if (c == newline) {
                y = add(y, recomp::trunc_w_s(static_cast<float>(f.cell_height()) * ys));
                x = x0;
            } else if (g != no_glyph) {
                draw_text_glyph(rdram, ctx, f, cursor, c, g, x, y, xs, ys);
                x = add(x, f.advance(c, xs));
            }
        }
    }
    abi::ret(ctx, static_cast<uint32_t>(x));
}

void widgets::draw_text_char(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint32_t cursor, uint8_t c, int32_t x,
                             int32_t y, float xs, float ys) {
    const FontView f{rdram, font};
    if (f.image() == 0 || c == 0 || c == newline) return;
    const uint8_t g = glyph_of(rdram, c);
    if (g != no_glyph) draw_text_glyph(rdram, ctx, f, cursor, c, g, x, y, xs, ys);
}

GAME_FUNC(FontDrawTextDefault) {
    const uint32_t scale = abi::float_bits(default_scale_of(rdram, abi::a0(ctx)));
    call_game(rdram, ctx, FontDrawText,
              {abi::a0(ctx), abi::a1(ctx), abi::a2(ctx), abi::a3(ctx), abi::arg(rdram, ctx, 4), scale, scale});
}

// Lines start at the x given (the wrap left edge only takes part in the test of the
// bounds); the result is the number of lines drawn times the line height, one line for an
// empty text.
GAME_FUNC(FontDrawWrappedText) {
    const FontView f{rdram, abi::a0(ctx)};
    const uint32_t cursor = abi::a1(ctx), text = abi::a2(ctx);
    auto word = [&](int i) { return abi::arg(rdram, ctx, i); };
    const int32_t x = static_cast<int32_t>(word(3)), y = static_cast<int32_t>(word(4));
    const int16_t wrap_left = static_cast<int16_t>(word(5)), wrap_right = static_cast<int16_t>(word(6));
    const Clip clip{static_cast<int32_t>(word(7)), static_cast<int32_t>(word(8)), static_cast<int32_t>(word(9)),
                    static_cast<int32_t>(word(10))};
    const float xs = abi::arg_float_word(word(11)), ys = abi::arg_float_word(word(12));
    if (f.image() == 0 || wrap_left >= wrap_right || clip.left >= clip.right || clip.top >= clip.bottom) {
        abi::ret(ctx, 0);
        return;
    }
    // An empty text (a third of a list's cells, often) is one line and draws nothing.
    if (mem_u8(rdram, text) == 0) [[unlikely]] {
        abi::ret(ctx, static_cast<uint32_t>(recomp::trunc_w_s(recomp::load_f32(rdram, mem::draw_line_spacing) +
                                                              static_cast<float>(f.cell_height()) * ys)));
        return;
    }
    const SheetLayout sheet(f);
    const int32_t ch = static_cast<int32_t>(sheet.cell_height);
    const int32_t line = recomp::trunc_w_s(recomp::load_f32(rdram, mem::draw_line_spacing) + static_cast<float>(ch) * ys);
    const Pen end = walk_wrapped(f, text, {x, y}, x, wrap_right, xs, line, [&](uint8_t c, uint8_t g, Pen pen) {
        if (add(pen.y, ch) <= clip.top || pen.y >= clip.bottom) return;
        const Cell cell = sheet.cell(g, mem::text_draw_cell_trap);
        const Cut cut = cut_of(pen.x, pen.y, sheet.width(rdram, g), ch, clip, xs, ys);
        draw_clipped(rdram, ctx, sheet, cursor, c, g, cell, pen.x, pen.y, cut, xs, ys);
    });
    abi::ret(ctx, static_cast<uint32_t>(sub(add(end.y, line), y)));
}

GAME_FUNC(FontDrawWrappedTextDefault) {
    auto word = [&](int i) { return abi::arg(rdram, ctx, i); };
    const uint32_t scale = abi::float_bits(default_scale_of(rdram, word(0)));
    call_game(rdram, ctx, FontDrawWrappedText,
              {word(0), word(1), word(2), word(3), word(4), word(5), word(6), word(7), word(8), word(9), word(10), scale,
               scale});
}

// Wrapped at the clip rectangle's own left and right edges.
GAME_FUNC(FontDrawClippedText) {
    auto word = [&](int i) { return abi::arg(rdram, ctx, i); };
    const uint32_t left = word(5), right = word(7);
    auto half = [](uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); };
    call_game(rdram, ctx, FontDrawWrappedText,
              {word(0), word(1), word(2), word(3), word(4), half(left), half(right), left, word(6), right, word(8),
               word(9), word(10)});
}

GAME_FUNC(FontDrawClippedTextDefault) {
    auto word = [&](int i) { return abi::arg(rdram, ctx, i); };
    const uint32_t scale = abi::float_bits(default_scale_of(rdram, word(0)));
    call_game(rdram, ctx, FontDrawClippedText,
              {word(0), word(1), word(2), word(3), word(4), word(5), word(6), word(7), word(8), scale, scale});
}

// The result is in unscaled glyph pixels: x plus the visible width, also when the cuts
// leave nothing to draw.
GAME_FUNC(FontDrawGlyphClipped) {
    const FontView f{rdram, abi::a0(ctx)};
    auto word = [&](int i) { return abi::arg(rdram, ctx, i); };
    const uint32_t cursor = word(1);
    const uint8_t c = static_cast<uint8_t>(word(2));
    const int32_t x = static_cast<int32_t>(word(3)), y = static_cast<int32_t>(word(4));
    auto half = [](uint32_t v) { return static_cast<int32_t>(static_cast<int16_t>(v)); };
    const Clip clip{half(word(5)), half(word(6)), half(word(7)), half(word(8))};
    const float xs = abi::arg_float_word(word(9)), ys = abi::arg_float_word(word(10));
    const uint8_t g = glyph_of(rdram, c);
    const Cell cell = cell_of(f, g, mem::glyph_draw_cell_trap);
    if (f.image() == 0 || g == no_glyph || c == newline) {
        abi::ret(ctx, static_cast<uint32_t>(x));
        return;
    }
    const int32_t w = f.width(g);
    const Cut cut = cut_of(x, y, w, f.cell_height(), clip, xs, ys);
    draw_clipped(rdram, ctx, SheetLayout(f), cursor, c, g, cell, x, y, cut, xs, ys);
    abi::ret(ctx, static_cast<uint32_t>(sub(sub(add(x, w), cut.left), cut.right)));
}

GAME_FUNC(FontDrawGlyphClippedDefault) {
    auto word = [&](int i) { return abi::arg(rdram, ctx, i); };
    const uint32_t scale = abi::float_bits(default_scale_of(rdram, word(0)));
    call_game(rdram, ctx, FontDrawGlyphClipped,
              {word(0), word(1), word(2) & 0xFF, word(3), word(4), word(5), word(6), word(7), word(8), scale, scale});
}

}  // namespace game
