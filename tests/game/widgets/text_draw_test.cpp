// Text drawing: plain, word-wrapped and clipped text and the clipped single glyph, checked
// through the DrawImageRegion calls they make; randomized texts and clips for the bounds.
#include <random>

#include "game/widgets/widget_fixture.h"
#include "widgets/hooks.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

// The display list starts here. The cursor word holds this address and moves on by 8 bytes for a
// drawn glyph, so three glyphs leave it at kList + 24.
constexpr uint32_t kList = 0x80400000u;

// Plants a font of 6 x 8 cells, four rows to a column, with the line spacing set to 1. The pens,
// wraps and heights expected below are worked out from these numbers, so changing a width or the
// spacing here changes them too.
class TextDrawTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        record_draws();
        FontDesc s;
        s.widths = std::vector<uint16_t>(16, 6);
        s.widths[1] = 5;  // 'b'
        font_ = plant_font(s);
        kit::wf32(game::mem::draw_line_spacing, 1.0f);  // line height trunc(1 + 8) = 9
        cursor_ = kit::alloc_words({kList});
    }
    // Gives the height in pixels that the routine returns, not a pen position. The wrap edges
    // decide where a line breaks and the clip edges what is drawn of it; the two are passed
    // separately so that a test can vary one alone.
    int32_t wrapped(const std::string& text, int32_t x, int32_t y, int32_t wrap_left, int32_t wrap_right,
                    int32_t clip_left, int32_t clip_top, int32_t clip_right, int32_t clip_bottom, float xs = 1.0f,
                    float ys = 1.0f) {
        return kit::call(game::FontDrawWrappedText, font_, cursor_, kit::alloc_string(text), x, y, wrap_left, wrap_right,
                         clip_left, clip_top, clip_right, clip_bottom, xs, ys)
            .s32();
    }
    // Gives the pen x after the glyph, and keeps the y scale at 1. The clip edges are 16-bit here,
    // while wrapped() takes them as 32-bit values.
    int32_t glyph(uint8_t c, int32_t x, int32_t y, int16_t l, int16_t t, int16_t r, int16_t b, float xs = 1.0f) {
        return kit::call(game::FontDrawGlyphClipped, font_, cursor_, c, x, y, l, t, r, b, xs, 1.0f).s32();
    }
    std::vector<std::pair<float, float>> destinations() const {
        std::vector<std::pair<float, float>> out;
        for (const Draw& d : draws()) out.emplace_back(d.x, d.y);
        return out;
    }
    uint32_t font_ = 0, cursor_ = 0;
};

TEST_F(TextDrawTest, PlainTextDrawsEachGlyphFromItsCellAndReturnsThePen) {
    // 'a' moves the pen from 10 to 16, 'b' is drawn there, '?' has no glyph and draws nothing, and
    // the newline takes the pen back to x 10. 'f' is 6 wide, so the pen returned is 16, that of
    // the last line and not of the longest one.
    const uint32_t x = kit::call(game::FontDrawText, font_, cursor_, kit::alloc_string("ab?\nf"), 10, 20, 1.0f, 1.5f).u32();
    EXPECT_EQ(x, 16u);
    const auto d = draws();
    ASSERT_EQ(d.size(), 3u);
    // Glyphs run down each column: 'b' (1) is column 0 row 1, 'f' (5) column 1 row 1.
    const uint32_t expected[3][4] = {{0, 0, 6, 8}, {0, 8, 5, 16}, {6, 8, 12, 16}};
    // The second line is at 20 + 8 * 1.5 = 32. Plain text does not add the line spacing of 1,
    // which wrapped text does.
    const std::pair<float, float> at[3] = {{10, 20}, {16, 20}, {10, 32}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ((std::vector<uint32_t>{d[i].left, d[i].top, d[i].right, d[i].bottom}),
                  std::vector<uint32_t>(expected[i], expected[i] + 4));
        EXPECT_EQ(std::make_pair(d[i].x, d[i].y), at[i]);
        EXPECT_EQ(d[i].gfx, kList + 8 * i);
        EXPECT_EQ((std::vector<uint32_t>{d[i].r, d[i].g, d[i].b, d[i].a}), (std::vector<uint32_t>{200, 150, 100, 255}));
        EXPECT_EQ(d[i].ys, 1.5f);
    }
    EXPECT_EQ(kit::r32(cursor_), kList + 24);

    rec().clear();
    EXPECT_EQ(kit::call(game::FontDrawText, font_, cursor_, kit::alloc_string(""), 7, 0, 1.0f, 1.0f).u32(), 7u);
    // With this word of the font cleared, the text draws nothing and the x passed in comes back,
    // as it does for an empty text.
    kit::w32(font_ + 0x04, 0);
    EXPECT_EQ(kit::call(game::FontDrawText, font_, cursor_, kit::alloc_string("ab"), 7, 0, 1.0f, 1.0f).u32(), 7u);
    EXPECT_TRUE(draws().empty());
}

TEST_F(TextDrawTest, WrappedTextBreaksBeforeTheWordThatWouldCrossTheEdge) {
    // "aa" ends at 12 and the space moves the pen to 18; "cc" ends at 30 and the next space gives
    // 36. "ee" would reach 48, past 40, so it starts a second line: 2 lines of 9 make 18. Spaces
    // are not drawn here, hence six draws for eight characters.
    EXPECT_EQ(wrapped("aa cc ee", 0, 0, 0, 40, 0, 0, 320, 240), 18);
    EXPECT_EQ(destinations(), (std::vector<std::pair<float, float>>{{0, 0}, {6, 0}, {18, 0}, {24, 0}, {0, 9}, {6, 9}}));
    // Lines start at the x given, whatever the wrap left edge.
    rec().clear();
    EXPECT_EQ(wrapped("aa cc ee", 100, 50, -300, 140, 0, 0, 320, 240), 18);
    EXPECT_EQ(destinations().back(), std::make_pair(106.0f, 59.0f));
}

TEST_F(TextDrawTest, WrappedTextWithoutRoomOrFontDrawsNothingAndAnEmptyTextIsOneLine) {
    struct Case {
        const char* what;
        int32_t wl, wr, cl, ct, cr, cb;
        int32_t height;
    };
    // A span counts as empty when its edges meet (40..40, 50..50) and when they are reversed
    // (60..10). The height is then 0, not one line.
    const Case cases[] = {{"empty wrap span", 40, 40, 0, 0, 320, 240, 0},
                          {"empty clip width", 0, 40, 50, 0, 50, 240, 0},
                          {"empty clip height", 0, 40, 0, 60, 320, 10, 0}};
    for (const Case& c : cases) EXPECT_EQ(wrapped("aa", 0, 0, c.wl, c.wr, c.cl, c.ct, c.cr, c.cb), c.height) << c.what;
    EXPECT_EQ(wrapped("", 0, 0, 0, 40, 0, 0, 320, 240), 9);
    kit::w32(font_ + 0x04, 0);
    EXPECT_EQ(wrapped("aa", 0, 0, 0, 40, 0, 0, 320, 240), 0);
    EXPECT_TRUE(draws().empty());
}

// An empty text answers its one line without walking: the same as a text of one glyphless
// code, which is walked, at any scale, place and line spacing, and also on a sheet of no rows.
TEST_F(TextDrawTest, AnEmptyTextAnswersWhatAWalkedTextOfNoGlyphsDoes) {
    struct Case {
        const char* what;
        int32_t x, y;
        float ys, spacing;
        uint8_t rows;
        int32_t height;
    };
    // The line height is trunc(spacing + 8 * ys): 0.75 + 20 gives 20, and -3 - 8 gives -11. At y
    // 0x7FFFFFFF one more line would pass the 32-bit range, yet the height must still be 9.
    const Case cases[] = {{"scale 1", 0, 0, 1.0f, 1.0f, 4, 9},
                          {"tall scale, fractional spacing", 30, -40, 2.5f, 0.75f, 4, 20},
                          {"pen at the top of the range", 5, 0x7FFFFFFF, 1.0f, 1.0f, 4, 9},
                          {"negative line", 0, 0, -1.0f, -3.0f, 4, -11},
                          {"sheet of no rows", 0, 0, 1.0f, 1.0f, 0, 9}};
    for (const Case& c : cases) {
        kit::wf32(game::mem::draw_line_spacing, c.spacing);
        // The byte at 0x14 of the record the font points to is the sheet's row count. With 0 rows
        // a glyph's cell cannot be worked out, so this case passes only if neither text tries to
        // place one.
        kit::w8(kit::r32(font_) + 0x14, c.rows);
        rec().clear();
        const int32_t empty = wrapped("", c.x, c.y, 0, 40, 0, 0, 320, 240, 1.0f, c.ys);
        const int32_t glyphless = wrapped("?", c.x, c.y, 0, 40, 0, 0, 320, 240, 1.0f, c.ys);
        EXPECT_EQ(empty, c.height) << c.what;
        EXPECT_EQ(glyphless, c.height) << c.what;
        EXPECT_TRUE(draws().empty()) << c.what;
    }
}

TEST_F(TextDrawTest, LinesOutsideTheClipAreCountedButNotDrawn) {
    // The lines stand at y 0, 9 and 18. The first ends at 8, above the clip's top of 9, and the
    // third starts on the bottom edge 18, which is already outside. All three count: 3 * 9 = 27.
    EXPECT_EQ(wrapped("aa\naa\naa", 0, 0, 0, 40, 0, 9, 320, 18), 27);
    EXPECT_EQ(destinations(), (std::vector<std::pair<float, float>>{{0, 9}, {6, 9}}));
}

// 'f' is glyph 5: column 1, row 1, source cell (6, 8)-(12, 16), width 6.
TEST_F(TextDrawTest, AClippedGlyphLosesItsOverhangInSourcePixels) {
    struct Case {
        const char* what;
        int32_t x, y;
        int16_t l, t, r, b;
        float xs;
        bool drawn;
        float dx, dy;
        uint32_t left, top, right, bottom;
        int32_t result;
    };
    // The overhang is turned into whole source pixels, and the result is x plus the source pixels
    // left, not scaled. At x scale 2 an overhang of 5 makes 2 source pixels: the cell's left goes
    // from 6 to 8, the glyph is drawn at 15 + 2 = 17 and the result is 15 + 4 = 19. Wholly left, 6
    // - 20 pixels remain, which gives -14.
    const Case cases[] = {
        {"inside", 50, 50, 0, 0, 320, 240, 1, true, 50, 50, 6, 8, 12, 16, 56},
        {"3 left at scale 1", 17, 50, 20, 0, 320, 240, 1, true, 20, 50, 9, 8, 12, 16, 20},
        {"5 left at x scale 2", 15, 50, 20, 0, 320, 240, 2, true, 17, 50, 8, 8, 12, 16, 19},
        {"over the right", 316, 50, 0, 0, 320, 240, 1, true, 316, 50, 6, 8, 10, 16, 320},
        {"over the top", 50, 46, 0, 50, 320, 240, 1, true, 50, 50, 6, 12, 12, 16, 56},
        {"over the bottom", 50, 236, 0, 0, 320, 240, 1, true, 50, 236, 6, 8, 12, 12, 56},
        {"wholly left", 0, 50, 20, 0, 320, 240, 1, false, 0, 0, 0, 0, 0, 0, -14},
    };
    for (const Case& c : cases) {
        // Both routines must cut a glyph alike. The wrap edges of -1000 and 1000 lie far from each
        // case, so in the wrapped call the clip alone does the cutting; its result is a height and
        // is not compared with the pen.
        for (bool through_wrapped : {false, true}) {
            rec().clear();
            if (through_wrapped)
                wrapped("f", c.x, c.y, -1000, 1000, c.l, c.t, c.r, c.b, c.xs, 1.0f);
            else
                EXPECT_EQ(glyph('f', c.x, c.y, c.l, c.t, c.r, c.b, c.xs), c.result) << c.what;
            const auto d = draws();
            if (!c.drawn) {
                EXPECT_TRUE(d.empty()) << c.what;
                continue;
            }
            ASSERT_EQ(d.size(), 1u) << c.what;
            EXPECT_EQ(std::make_pair(d[0].x, d[0].y), std::make_pair(c.dx, c.dy)) << c.what;
            EXPECT_EQ((std::vector<uint32_t>{d[0].left, d[0].top, d[0].right, d[0].bottom}),
                      (std::vector<uint32_t>{c.left, c.top, c.right, c.bottom}))
                << c.what << (through_wrapped ? " (wrapped)" : "");
            EXPECT_EQ(d[0].xs, c.xs);
        }
    }
    rec().clear();
    // Even with a glyph in the character map the newline draws nothing and leaves the pen at 33,
    // so its map entry is not what decides. '?' gives the same result for having no glyph.
    kit::w8(game::mem::char_map + '\n', 5);
    EXPECT_EQ(glyph('\n', 33, 0, 0, 0, 320, 240), 33);
    EXPECT_EQ(glyph('?', 33, 0, 0, 0, 320, 240), 33);
    EXPECT_TRUE(draws().empty());
}

// A sheet of 3 rows and 6 columns (6 x 8 cells): glyph g lies in column g / 3, row g % 3,
// whatever the drawing routine. Power-of-two row counts would hide a division that is off.
TEST_F(TextDrawTest, ASheetOfThreeRowsPlacesGlyphsDownEachColumn) {
    FontDesc s;
    s.rows = 3;
    s.columns = 6;
    s.widths = std::vector<uint16_t>(18, 5);
    // The sheet has 18 glyphs, and the space takes the last one, which none of the drawn letters
    // uses.
    s.space_glyph = 17;
    font_ = plant_font(s);
    // 'd' (3): column 1 row 0; 'c' (2): column 0 row 2; 'q' (16): column 5 row 1.
    const std::vector<std::vector<uint32_t>> cells = {{6, 0, 11, 8}, {0, 16, 5, 24}, {30, 8, 35, 16}};
    const struct {
        const char* name;
        std::function<void()> draw;
    } routines[] = {
        {"plain", [&] { kit::call(game::FontDrawText, font_, cursor_, kit::alloc_string("dcq"), 0, 0, 1.0f, 1.0f); }},
        {"wrapped", [&] { wrapped("dcq", 0, 0, 0, 100, 0, 0, 320, 240); }},
        {"one glyph", [&] {
             for (uint8_t c : {'d', 'c', 'q'}) glyph(c, 0, 0, 0, 0, 320, 240);
         }},
    };
    for (const auto& r : routines) {
        rec().clear();
        r.draw();
        std::vector<std::vector<uint32_t>> sources;
        for (const Draw& d : draws()) sources.push_back({d.left, d.top, d.right, d.bottom});
        EXPECT_EQ(sources, cells) << r.name;
    }
}

// Codes 127 and up take their palette entry's colour through the palette hook: the game's
// own reads the palette in game data, an installed one answers for it.
TEST_F(TextDrawTest, HighCodesAreDrawnInTheirPaletteColour) {
    // Code 200 needs a glyph of its own to be drawn at all. Its palette entry is 200 - 127 = 73,
    // at three bytes an entry.
    kit::w8(game::mem::char_map + 200, 3);
    kit::write_bytes(game::mem::ui_palette + 3 * 73, "\x01\x02\x03", 3);
    const uint32_t text = kit::alloc_string("\xC8");
    // Draws the code once through each of three routines, so three equal colours show that they
    // agree. The alpha stays the font's 255, as a palette entry holds three bytes only.
    auto draw_all = [&] {
        rec().clear();
        kit::call(game::FontDrawText, font_, cursor_, text, 0, 0, 1.0f, 1.0f);
        wrapped("\xC8", 0, 0, 0, 40, 0, 0, 320, 240);
        glyph(200, 0, 0, 0, 0, 320, 240);
        std::vector<std::vector<uint32_t>> out;
        for (const Draw& d : draws()) out.push_back({d.r, d.g, d.b, d.a});
        return out;
    };
    EXPECT_EQ(draw_all(), std::vector<std::vector<uint32_t>>(3, {1, 2, 3, 255}));
    // Static, so that the hook's lambda can reach it without a capture. It outlives the test body,
    // which is why it is cleared first.
    static std::vector<uint32_t> indexes;
    indexes.clear();
    // The hook gets the addresses of the three channels in game memory: they hold the font's
    // colour on entry, and what the hook leaves there is the colour drawn.
    game::hooks::set(game::hooks::widgets::morva_ui_palette_color, [](uint8_t* rdram, uint32_t index, uint32_t r, uint32_t g, uint32_t b) {
        indexes.push_back(index);
        EXPECT_EQ(recomp::mem_u8(rdram, r), 200) << "the font's colour comes in";
        recomp::mem_u8(rdram, r) = 9;
        recomp::mem_u8(rdram, g) = 8;
        recomp::mem_u8(rdram, b) = 7;
    });
    EXPECT_EQ(draw_all(), std::vector<std::vector<uint32_t>>(3, {9, 8, 7, 255}));
    EXPECT_EQ(indexes, std::vector<uint32_t>(3, 73));
}

TEST_F(TextDrawTest, DefaultAndClippedWrappersPassTheirArgumentsOn) {
    // The font's default scale, used for both axes by the Default routines. At 2 a line of wrapped
    // text is trunc(1 + 16) = 17 high, so a height of 34 means two lines.
    kit::wf32(font_ + 0x14, 2.0f);
    const uint32_t text = kit::alloc_string("aa aa");
    // Plain text draws and advances over spaces like any glyph.
    EXPECT_EQ(kit::call(game::FontDrawTextDefault, font_, cursor_, text, 5, 6).u32(), 5u + 5 * 12);
    EXPECT_EQ(kit::call(game::FontDrawWrappedTextDefault, font_, cursor_, text, 0, 0, 0, 40, 0, 0, 320, 240).s32(), 34);
    // Clipped text wraps at the clip rectangle's own edges.
    EXPECT_EQ(kit::call(game::FontDrawClippedText, font_, cursor_, text, 0, 0, 0, 0, 40, 240, 1.0f, 1.0f).s32(), 9);
    // At scale 1 "aa aa" is 30 pixels wide: it fits in 40, but at 20 the second word moves to a
    // new line, giving 2 * 9 = 18.
    EXPECT_EQ(kit::call(game::FontDrawClippedText, font_, cursor_, text, 0, 0, 0, 0, 20, 240, 1.0f, 1.0f).s32(), 18);
    EXPECT_EQ(kit::call(game::FontDrawClippedTextDefault, font_, cursor_, text, 0, 0, 0, 0, 40, 240).s32(), 34);
    // The character code is cut to its low byte: 0x161 draws as 0x61, 'a'. The pen goes on by the
    // unscaled width, 10 + 6 = 16, although the glyph is drawn at scale 2.
    EXPECT_EQ(kit::call(game::FontDrawGlyphClippedDefault, font_, cursor_, 0x161, 10, 0, 0, 0, 320, 240).s32(), 16);
    for (const Draw& d : draws()) EXPECT_TRUE((d.xs == 2.0f && d.ys == 2.0f) || (d.xs == 1.0f && d.ys == 1.0f));
    // The loop above accepts either scale for a draw; this pins the last one, from the default
    // glyph call, to the font's own scale.
    EXPECT_EQ(draws().back().xs, 2.0f);
}

TEST_F(TextDrawTest, ASheetOfZeroRowsReachesTheDivideTrap) {
    kit::w8(kit::r32(font_) + 0x14, 0);
    struct Case {
        std::function<void()> draw;
        const char* out;
    };
    const Case cases[] = {
        {[&] { wrapped("a", 0, 0, 0, 40, 0, 0, 320, 240); }, "Encountered break at original vram 0x800AACB0\n"},
        {[&] { glyph('a', 0, 0, 0, 0, 320, 240); }, "Encountered break at original vram 0x800AB068\n"},
    };
    for (const Case& c : cases) {
        // The trap ends the process with exit code 1, so each draw runs in a forked child and the
        // message it printed is compared. The two routines divide separately, hence the two
        // addresses.
        const kit::ChildResult r = kit::run_forked(c.draw);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, c.out);
    }
    // A glyph outside the clip rectangle vertically needs no cell.
    EXPECT_EQ(wrapped("a", 0, 0, 0, 40, 0, 100, 320, 240), 9);
}

// Any bytes (newlines, spaces, glyphless codes, high codes), positions and clip rectangles:
// every source rectangle stays in its glyph's cell, at scale 1 every destination in the
// clip rectangle, and the height is a whole number of lines.
TEST_F(TextDrawTest, RandomTextsAndClipsStayInsideCellsAndClips) {
    // The fixed seed makes the rounds come out the same on each run, so a failure can be repeated.
    // Adding or moving a pick() changes what the later ones yield.
    std::mt19937 rng(2024);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    constexpr uint16_t cw = 7, ch = 9;
    constexpr uint8_t rows = 4, columns = 4;
    FontDesc s;
    s.cw = cw;
    s.ch = ch;
    s.widths.resize(16);
    std::size_t drawn = 0;
    for (int round = 0; round < 200; round++) {
        // About one width in nine is 0. Such a glyph must not be drawn at all, since the checks
        // below want the left edge of a source rectangle to be less than its right.
        for (auto& width : s.widths) width = static_cast<uint16_t>(pick(0, 8) == 0 ? 0 : pick(1, cw));
        rec().clear();
        font_ = plant_font(s);
        // Replaces the map that plant_font made, so it has to come after it. About one code in
        // five gets no glyph.
        for (uint32_t c = 0; c < 256; c++)
            kit::w8(game::mem::char_map + c, static_cast<uint8_t>(pick(0, 4) == 0 ? w::no_glyph : pick(0, rows * columns - 1)));
        const uint32_t widths = kit::r32(font_ + 0x18);
        const float xs = pick(0, 1) ? 1.0f : static_cast<float>(pick(1, 8)) / 4.0f;
        const float ys = pick(0, 1) ? 1.0f : static_cast<float>(pick(1, 8)) / 4.0f;
        std::string text;
        for (int i = pick(0, 60); i > 0; i--) {
            const int kind = pick(0, 5);
            // The random codes start at 1, because a 0 would end the string early.
            text += kind == 0 ? '\n' : kind == 1 ? ' ' : static_cast<char>(pick(1, 255));
        }
        const int32_t cl = pick(-50, 300), ct = pick(-50, 220);
        const int32_t cr = cl + pick(1, 200), cb = ct + pick(1, 200);
        // The text starts around the clip rectangle's corner.
        const int32_t x = cl + pick(-30, 60), y = ct + pick(-30, 40);
        const int32_t height = wrapped(text, x, y, x, x + pick(1, 200), cl, ct, cr, cb, xs, ys);
        // With the smallest scale, 0.25, a line is trunc(1 + 2.25) = 3 pixels high, so the
        // remainder below is never taken by zero.
        const int32_t line = static_cast<int32_t>(1.0f + static_cast<float>(ch) * ys);
        ASSERT_GT(height, 0);
        EXPECT_EQ(height % line, 0) << text;
        drawn += draws().size();
        for (const Draw& d : draws()) {
            const uint32_t column = d.left / cw, row = d.top / ch;
            // Undoes the placing of a glyph down the columns, to find the width the source
            // rectangle must keep to.
            const uint32_t g = column * rows + row;
            ASSERT_LT(column, columns);
            ASSERT_LT(row, rows);
            EXPECT_LT(d.left, d.right);
            EXPECT_LE(d.right, column * cw + kit::r16(widths + 2 * g)) << "round " << round;
            EXPECT_LT(d.top, d.bottom);
            EXPECT_LE(d.bottom, (row + 1) * ch);
            // At other scales the overhang is dropped in whole source pixels, so a glyph may start
            // outside the clip: in the scale 2 case above it starts at 17 with the clip's left at
            // 20.
            if (xs == 1.0f) {
                EXPECT_GE(d.x, static_cast<float>(cl));
                EXPECT_LE(d.x + static_cast<float>(d.right - d.left), static_cast<float>(cr));
            }
            if (ys == 1.0f) {
                EXPECT_GE(d.y, static_cast<float>(ct));
                EXPECT_LE(d.y + static_cast<float>(d.bottom - d.top), static_cast<float>(cb));
            }
        }
    }
    // Without this the loops over the draws would also pass if nothing were drawn.
    EXPECT_GT(drawn, 1000u) << "the rounds draw glyphs";
}

}  // namespace
}  // namespace widgettest
