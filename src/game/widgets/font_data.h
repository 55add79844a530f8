#pragma once
// What the font files share: the Font and FontSheet records, the character map, glyph
// widths and advances, the colour of a glyph and the drawing of one glyph rectangle.
#include <array>
#include <cmath>
#include <cstdint>

#include "memory/prelude.h"
#include "gfx/gfx.h"
#include "widgets/hooks.h"
#include "recomp/fatal.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "widgets/widgets.h"
#include "memory/memory.h"
#include "memory/records/widgets.h"

namespace game::widgets {

inline constexpr uint8_t newline = 10;

// Pen arithmetic wraps as the console's does.
inline int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

inline uint8_t glyph_of(uint8_t* rdram, uint8_t c) { return recomp::mem_u8(rdram, mem::char_map + c); }

// The font's current state as the measuring and drawing code reads it.
struct FontView {
    uint8_t* rdram;
    uint32_t font;
    uint32_t image() const { return recomp::mem_u32(rdram, font + mem::font::image); }
    uint16_t cell_width() const { return recomp::mem_u16(rdram, font + mem::font::cell_width); }
    uint16_t cell_height() const { return recomp::mem_u16(rdram, font + mem::font::cell_height); }
    float default_scale() const { return recomp::load_f32(rdram, font + mem::font::default_scale); }
    uint16_t width(uint8_t glyph) const {
        return recomp::mem_u16(rdram, recomp::mem_u32(rdram, font + mem::font::widths) + 2u * glyph);
    }
    // The rows byte of the sheet the index byte names.
    uint8_t rows() const {
        const uint32_t sheet = recomp::mem_u32(rdram, font + mem::font::table) + mem::font_sheet::size * recomp::mem_u8(rdram, font + mem::font::index);
        return recomp::mem_u8(rdram, sheet + mem::font_sheet::rows);
    }
    // Unscaled width of character c; 0 without an image, for a glyph '+' and the newline.
    uint16_t glyph_width(uint8_t c) const {
        const uint8_t g = glyph_of(rdram, c);
        if (image() == 0 || g == no_glyph || c == newline) return 0;
        return width(g);
    }
    // The pen advance of c: its width times the scale, truncated.
    int32_t advance(uint8_t c, float scale) const {
        const uint8_t g = glyph_of(rdram, c);
        if (image() == 0 || g == no_glyph || c == newline) return 0;
        return recomp::trunc_w_s(static_cast<float>(width(g)) * scale);
    }
};

// Walks a text word-wrapped between `left` (where every line starts) and `right`, from the
// pen given, and gives the pen after it. Newlines break the line; a glyph '+' is skipped;
// a space is dropped at a line start, and otherwise breaks the line (and is dropped) where it
// or the word after it would cross the right edge: a word is never split. Every other
// character goes to `glyph(c, g, pen)` before the pen advances past it.
struct Pen {
    int32_t x, y;
};
// The font must have an image; its width table is read once for the whole walk.
template <typename Glyph>
Pen walk_wrapped(const FontView& f, uint32_t text, Pen pen, int32_t left, int32_t right, float xs, int32_t line,
                 Glyph&& glyph) {
    uint8_t* rdram = f.rdram;
    const uint32_t widths = recomp::mem_u32(rdram, f.font + mem::font::widths);
    // A 16-bit width times a scale below 32768 in size always fits: the plain conversion
    // then gives the console's answer without the out-of-range checks.
    // At scale 1 (the usual case) the product is the width itself.
    const bool in_range = std::fabs(xs) < 32768.0f, unit = xs == 1.0f;
    auto advance_of = [rdram, widths, xs, in_range, unit](uint8_t c) -> int32_t {
        const uint8_t g = glyph_of(rdram, c);
        if (g == no_glyph || c == newline) return 0;
        const uint16_t w = recomp::mem_u16(rdram, widths + 2u * g);
        if (unit) return w;
        const float v = static_cast<float>(w) * xs;
        return in_range ? static_cast<int32_t>(v) : recomp::trunc_w_s(v);
    };
    for (uint32_t p = text;; p++) {
        const uint8_t c = recomp::mem_u8(rdram, p);
        if (c == 0) return pen;
        const int32_t advance = advance_of(c);
        const uint8_t g = glyph_of(rdram, c);
        if (c == newline) {
            pen = {left, add(pen.y, line)};
        } else if (g == no_glyph) {
        } else if (c == ' ') {
            if (pen.x == left) continue;
            pen.x = add(pen.x, advance);
            bool fits = pen.x <= right;
            if (fits) {
                int32_t word = 0;
                for (uint32_t q = p + 1;; q++) {
                    const uint8_t n = recomp::mem_u8(rdram, q);
                    if (n == 0 || n == ' ' || n == newline) break;
                    word = add(word, advance_of(n));  // 0 for a glyph '+'
                }
                fits = add(pen.x, word) <= right;
            }
            if (!fits) pen = {left, add(pen.y, line)};
        } else {
            glyph(c, g, pen);
            pen.x = add(pen.x, advance);
        }
    }
}

// The colour of character c: the font's, or for codes 127 and up the palette entry
// c - 127 (bytes the palette hook writes into this frame); alpha is always the font's.
struct GlyphColour {
    uint32_t red, green, blue, alpha;
};
inline GlyphColour glyph_tint(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint8_t c) {
    GlyphColour t{recomp::mem_u8(rdram, font + mem::font::red), recomp::mem_u8(rdram, font + mem::font::green),
           recomp::mem_u8(rdram, font + mem::font::blue), recomp::mem_u8(rdram, font + mem::font::alpha)};
    if (c >= 127) {
        StackFrame frame(ctx, 8);
        const uint32_t b = frame.base();
        recomp::mem_u8(rdram, b) = static_cast<uint8_t>(t.red);
        recomp::mem_u8(rdram, b + 1) = static_cast<uint8_t>(t.green);
        recomp::mem_u8(rdram, b + 2) = static_cast<uint8_t>(t.blue);
        hooks::widgets::morva_ui_palette_color(rdram, static_cast<uint8_t>(c + 129), b, b + 1, b + 2);
        t.red = recomp::mem_u8(rdram, b);
        t.green = recomp::mem_u8(rdram, b + 1);
        t.blue = recomp::mem_u8(rdram, b + 2);
    }
    return t;
}

// Draws the source rectangle of the font image at (x, y) and stores the new display-list
// end through the cursor.
struct Source {
    uint32_t left, top, right, bottom;
};
// Inlined into the drawing loops: it runs once per glyph drawn.
[[gnu::always_inline]] inline void draw_glyph_region(uint8_t* rdram, recomp_context* ctx, uint32_t font,
                                                     uint32_t cursor, uint8_t c, int32_t x, int32_t y, Source s,
                                                     float xs, float ys) {
    const GlyphColour t = glyph_tint(rdram, ctx, font, c);
    // DrawImageRegion's ten stack words, written in place.
    StackFrame frame(ctx, 56);
    uint32_t* words = &recomp::mem_u32(rdram, frame.base() + 16);
    words[0] = s.left & 0xFFFFu;
    words[1] = s.top & 0xFFFFu;
    words[2] = s.right & 0xFFFFu;
    words[3] = s.bottom & 0xFFFFu;
    words[4] = abi::float_bits(xs);
    words[5] = abi::float_bits(ys);
    words[6] = t.red;
    words[7] = t.green;
    words[8] = t.blue;
    words[9] = t.alpha;
    recomp::mem_u32(rdram, cursor) =
        abi::call(DrawImageRegion, rdram, ctx, recomp::mem_u32(rdram, cursor), recomp::mem_u32(rdram, font + mem::font::image),
                  abi::float_bits(static_cast<float>(x)), abi::float_bits(static_cast<float>(y)));
}

// Column and row of glyph g in the current sheet (glyphs run down each column first); a
// sheet of 0 rows reaches the console code's divide trap at `trap`.
struct Cell {
    uint32_t column, row;
};
// ceil(65536 / rows) for every rows byte (0 for none): for a glyph and rows below 256,
// g / rows is g times this, shifted down by 16 (the error stays below 1 / 256, less than
// the 1 / rows a quotient must lose to fall to the integer below).
inline constexpr auto row_reciprocals = [] {
    std::array<uint32_t, 256> r{};
    for (uint32_t rows = 1; rows < 256; rows++) r[rows] = (65535u + rows) / rows;
    return r;
}();
static_assert([] {
    for (uint32_t rows = 1; rows < 256; rows++)
        for (uint32_t g = 0; g < 256; g++)
            if ((g * row_reciprocals[rows]) >> 16 != g / rows) return false;
    return true;
}(), "the reciprocals give every quotient of a glyph by a rows byte");
inline Cell cell_of(const FontView& f, uint8_t g, uint32_t trap) {
    const uint8_t rows = f.rows();
    if (rows == 0) recomp::do_break(trap);
    // Every glyph drawn asks this: a multiply rather than a divide.
    const uint32_t column = (g * row_reciprocals[rows]) >> 16;
    return {column, g - column * rows};
}

// The current sheet's layout read once, for a loop that draws many glyphs.
struct SheetLayout {
    uint32_t font, widths, cell_width, cell_height, rows;
    uint32_t reciprocal;  // ceil(65536 / rows): for glyphs and rows below 256, g / rows = g * this >> 16
    explicit SheetLayout(const FontView& f)
        : font(f.font), widths(recomp::mem_u32(f.rdram, f.font + mem::font::widths)), cell_width(f.cell_width()),
          cell_height(f.cell_height()), rows(f.rows()), reciprocal(row_reciprocals[rows]) {}
    uint16_t width(uint8_t* rdram, uint8_t g) const { return recomp::mem_u16(rdram, widths + 2u * g); }
    // As cell_of.
    Cell cell(uint8_t g, uint32_t trap) const {
        if (rows == 0) recomp::do_break(trap);
        const uint32_t column = (g * reciprocal) >> 16;
        return {column, g - column * rows};
    }
};

}  // namespace game::widgets
