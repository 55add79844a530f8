// Measuring text with the current sheet: glyph widths and advances, the width of a text as
// one line, and the height of a text word-wrapped between two edges.
#include "widgets/font_data.h"
#include "memory/memory.h"

namespace game {

using namespace widgets;
using recomp::mem_u8;

GAME_FUNC(FontGlyphWidth) {
    const FontView f{rdram, abi::a0(ctx)};
    abi::ret(ctx, f.glyph_width(static_cast<uint8_t>(abi::a1(ctx))));
}

GAME_FUNC(FontGlyphAdvance) {
    const FontView f{rdram, abi::a0(ctx)};
    abi::ret(ctx, static_cast<uint32_t>(f.advance(static_cast<uint8_t>(abi::a1(ctx)), abi::arg_float_word(abi::a2(ctx)))));
}

// Each glyph's advance is truncated before it is added; newlines do not restart the count.
GAME_FUNC(FontTextWidth) {
    const FontView f{rdram, abi::a0(ctx)};
    const uint32_t text = abi::a1(ctx);
    const float scale = abi::arg_float_word(abi::a2(ctx));
    int32_t width = 0;
    if (f.image() != 0)
        for (uint32_t p = text; mem_u8(rdram, p) != 0; p++) width = add(width, f.advance(mem_u8(rdram, p), scale));
    abi::ret(ctx, static_cast<uint32_t>(width));
}

GAME_FUNC(FontTextWidthDefault) {
    const FontView f{rdram, abi::a0(ctx)};
    abi::call(FontTextWidth, rdram, ctx, f.font, abi::a1(ctx), abi::float_bits(f.default_scale()));
}

int32_t widgets::wrapped_text_height(uint8_t* rdram, uint32_t font, uint32_t text, int32_t left, int32_t right, float xs,
                                     float ys) {
    const FontView f{rdram, font};
    if (f.image() == 0 || text == 0 || left >= right || mem_u8(rdram, text) == 0) return 0;
    const int32_t line = recomp::trunc_w_s(recomp::load_f32(rdram, mem::measure_line_spacing) +
                                           ys * static_cast<float>(f.cell_height()));
    // Only a newline or a space moves the pen down: a text with neither (a name, a label) is
    // one line, whatever its glyphs' widths.
    uint32_t p = text;
    for (uint8_t c = mem_u8(rdram, p); c != ' ' && c != newline; c = mem_u8(rdram, ++p))
        if (c == 0) return line;
    const Pen pen = walk_wrapped(f, text, {left, 0}, left, right, xs, line, [](uint8_t, uint8_t, Pen) {});
    return add(pen.y, line);
}

GAME_FUNC(FontWrappedTextHeight) {
    const float xs = abi::arg_float_word(abi::arg(rdram, ctx, 4)), ys = abi::arg_float_word(abi::arg(rdram, ctx, 5));
    const int32_t height = widgets::wrapped_text_height(rdram, abi::a0(ctx), abi::a1(ctx), static_cast<int32_t>(abi::a2(ctx)),
                                                        static_cast<int32_t>(abi::a3(ctx)), xs, ys);
    abi::ret(ctx, static_cast<uint32_t>(height));
}

GAME_FUNC(FontWrappedTextHeightDefault) {
    const FontView f{rdram, abi::a0(ctx)};
    const uint32_t scale = abi::float_bits(f.default_scale());
    call_game(rdram, ctx, FontWrappedTextHeight, {f.font, abi::a1(ctx), abi::a2(ctx), abi::a3(ctx), scale, scale});
}

}  // namespace game
