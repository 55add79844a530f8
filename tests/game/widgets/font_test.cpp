// Fonts: adding, selecting and releasing sheets, glyph widths measured from synthetic
// sheets of every image format, and the measuring of texts.
#include "game/widgets/widget_fixture.h"
#include "widgets/font_data.h"
#include "widgets/hooks.h"
#include "memory/memory.h"

namespace widgettest {
namespace {

// Checks fonts from the image up: adding a sheet loads its image and measures the glyph widths,
// selecting one makes its sizes and widths current in the font record, and the text functions add
// those widths up. FontTest paints images into emulated memory, answers LoadBundleImage with them
// and reads the record's fields by raw offset; its fonts go through FontInit before sheets are
// added and FontRelease before leaks are counted. TextMeasureTest skips the loading and plants a
// font with known widths. Its last test compares the measured height with the full wrapping walk
// over many texts, scales and edges.
constexpr uint32_t kSheetId = 0x1C;

// A sheet image whose cells' top rows encode glyph widths: every pixel is background except
// pixels 1 .. width-1 of each cell's top row. For 32-, 16- and 8-bit formats the pixel
// index counts pixels; for the 4-bit formats it is a byte offset (as the measuring reads it)
// and a byte holds the colour in its high nibble, the background's in its low one.
uint32_t synthetic_sheet(uint16_t format, uint8_t rows, uint8_t columns, uint16_t cw, uint16_t ch,
                         const std::vector<uint16_t>& widths) {
    const uint32_t W = cw * columns, H = ch * rows;
    // Bytes per index step: four for format 1, two for 2 and 3, one for the rest, the 4-bit
    // formats included because their index is a byte offset.
    const uint32_t bytes = format == 1 ? 4 : format <= 3 ? 2 : 1;
    const bool nibbles = format >= 7;
    // The nibble ink 0x53 differs from the background 0x33 in the high nibble only, so a scan that
    // looked at the low one would find no ink.
    const uint32_t background = nibbles ? 0x33 : 0x11, ink = nibbles ? 0x53 : 0x7E;
    // Four bytes per pixel is room enough for every format. The 16 bytes skipped in front hold the
    // four background pixels at negative indices, which take 4 x 4 bytes in the widest format.
    const uint32_t pixels = kit::alloc(W * H * 4 + 32, 8) + 16;
    auto put = [&](int32_t i, uint32_t v) {
        const uint32_t a = pixels + static_cast<uint32_t>(i) * bytes;
        if (bytes == 4) kit::w32(a, v);
        else if (bytes == 2) kit::w16(a, static_cast<uint16_t>(v));
        else kit::w8(a, static_cast<uint8_t>(v));
    };
    // Four background pixels before the image too.
    for (int32_t i = -4; i < static_cast<int32_t>(W * H); i++) put(i, background);
    for (uint32_t g = 0; g < widths.size(); g++) {
        // Glyphs run down a column before moving to the next. With 2 rows and 2 columns of 8 x 4
        // cells, W is 16, so glyph 1 starts at index 64, glyph 2 at 8 and glyph 3 at 72.
        const uint32_t base = (g % rows) * ch * W + (g / rows) * cw;
        // Pixel 0 stays background, so a width of 3 inks pixels 1 and 2, and a width of 0 or 1
        // inks nothing.
        for (uint32_t x = 1; x < widths[g]; x++) put(static_cast<int32_t>(base + x), ink);
    }
    // The item carries the format, the image width and height in pixels and, at 0x14, the address
    // of the pixels.
    const uint32_t item = kit::alloc(0x18, 8);
    kit::w16(item + 0x08, format);
    kit::w16(item + 0x0A, static_cast<uint16_t>(W));
    kit::w16(item + 0x0C, static_cast<uint16_t>(H));
    kit::w32(item + 0x14, pixels);
    return item;
}

class FontTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Set before any FontInit, which copies this default into the font's own scale at 0x14.
        kit::wf32(game::mem::font_default_scale, 1.5f);
        font_ = kit::alloc(32, 8);
        record_image_release();
    }
    // LoadBundleImage answers the items given by id, 0 for any other.
    void images(std::map<uint32_t, uint32_t> by_id) {
        // The callback outlives this call, so it shares ownership of the map instead of referring
        // to the parameter.
        auto items = std::make_shared<std::map<uint32_t, uint32_t>>(std::move(by_id));
        rec().at(kLoadBundleImage, "LoadBundleImage", 1, [items](uint8_t*, recomp_context* ctx) {
            auto it = items->find(kit::arg_u32(ctx, 0));
            return it == items->end() ? 0u : it->second;
        });
    }
    std::vector<uint16_t> widths_of(uint32_t table, uint32_t n) const {
        std::vector<uint16_t> out;
        for (uint32_t g = 0; g < n; g++) out.push_back(kit::r16(table + 2 * g));
        return out;
    }
    uint32_t font_ = 0;
};

TEST_F(FontTest, AddSheetMeasuresEveryImageFormat) {
    // In cells 8 wide, the 8 is the glyph that fills its cell, the one width on which the 4-bit
    // formats differ.
    const std::vector<uint16_t> widths{3, 8, 5, 2};
    for (uint16_t format = 1; format <= 9; format++) {
        images({{kSheetId, synthetic_sheet(format, 2, 2, 8, 4, widths)}});
        ASSERT_EQ(kit::call(game::FontInit, font_, 1).u32(), 1u);
        ASSERT_EQ(kit::call(game::FontAddSheet, font_, kSheetId, 2, 2).u32(), 1u) << format;
        EXPECT_EQ(kit::r16(font_ + 0x0C), 8u);
        EXPECT_EQ(kit::r16(font_ + 0x0E), 4u);
        // A glyph that fills its cell keeps the cell width; 4-bit sheets measure one less.
        const std::vector<uint16_t> expected = format >= 7 ? std::vector<uint16_t>{3, 7, 5, 2} : widths;
        EXPECT_EQ(widths_of(kit::r32(font_ + 0x18), 4), expected) << format;
        // The same record is initialised again for the next format, so each round has to release
        // its sheet for the leak count at the end to be 0.
        kit::call(game::FontRelease, font_);
    }
    EXPECT_EQ(leaked(), 0u);
}

// A cell whose top row is all background, in an image whose bytes before the cell are
// background too: the scan stops at the cell's left edge with width 0.
TEST_F(FontTest, AUniformTopRowMeasuresZeroInsteadOfLeavingTheCell) {
    for (uint16_t format : {1, 2, 4, 7}) {
        const uint32_t image = synthetic_sheet(format, 1, 2, 4, 2, {});
        // One word holds the two 16-bit entries. The filler is nonzero, so the expected zeros must
        // have been written by the measuring.
        const uint32_t table = kit::alloc_words({0xDEADDEADu});
        EXPECT_EQ(kit::call(game::FontMeasureGlyphs, font_, image, table, 1, 2).u32(), 1u);
        EXPECT_EQ(widths_of(table, 2), (std::vector<uint16_t>{0, 0})) << format;
    }
}

// A sheet of an unknown format keeps a table of valid widths: the cell width everywhere.
TEST_F(FontTest, AnUnknownFormatLeavesTheCellWidthInEveryEntry) {
    for (uint16_t format : {0, 10, 0xFFFF}) {
        // 24 x 16 pixels in 2 rows and 3 columns makes cells of 8 x 8, hence the width 8 in all
        // six entries although the call returns 0.
        const uint32_t image = image_item(format, 24, 16);
        const uint32_t table = kit::alloc_words({0xDEADBEEFu, 0xDEADBEEFu, 0xDEADBEEFu});
        EXPECT_EQ(kit::call(game::FontMeasureGlyphs, font_, image, table, 2, 3).u32(), 0u);
        EXPECT_EQ(widths_of(table, 6), std::vector<uint16_t>(6, 8)) << format;
    }
    images({{kSheetId, image_item(12, 24, 16)}});
    kit::call(game::FontInit, font_, 1);
    // Adding succeeds even though measuring this format reports 0; the sheet stays usable with
    // full-cell widths.
    EXPECT_EQ(kit::call(game::FontAddSheet, font_, kSheetId, 2, 3).u32(), 1u);
    EXPECT_EQ(widths_of(kit::r32(font_ + 0x18), 6), std::vector<uint16_t>(6, 8));
}

TEST_F(FontTest, SheetsAreAddedUntilTheTableIsFullAndSelectedById) {
    // The two sheets differ in cell size, 8 x 4 against 4 x 6, so the font's fields show which one
    // is current.
    const uint32_t big = synthetic_sheet(4, 2, 2, 8, 4, {3, 3, 3, 3});
    const uint32_t small = synthetic_sheet(4, 1, 4, 4, 6, {2, 2, 2, 2});
    images({{5, big}, {7, small}});
    // The hook is a lambda without captures, so it can reach the list only through static storage,
    // which has to be emptied by hand.
    static std::vector<std::pair<uint32_t, uint64_t>> added;
    added.clear();
    game::hooks::set(game::hooks::widgets::hd_text_font_sheet_added, [](uint8_t* rdram, uint32_t id, uint64_t sheet) {
        added.emplace_back(id, sheet);
        // Overwrites the first entry of the new sheet's width table, whose address is at 0x10 in
        // the sheet. The 11 is still there when the widths are read below, so the hook runs after
        // the measuring.
        recomp::mem_u16(rdram, recomp::mem_u32(rdram, static_cast<uint32_t>(sheet) + 0x10)) = 11;
    });

    // Filler, so that the fields expected to be 0 must have been cleared by FontInit.
    for (uint32_t i = 0; i < 32; i++) kit::w8(font_ + i, 0xEE);
    EXPECT_EQ(kit::call(game::FontInit, font_, 3).u32(), 1u);
    EXPECT_EQ(kit::r32(font_ + 0x1C), 0xE1E1E1FFu);
    EXPECT_EQ(kit::rf32(font_ + 0x14), 1.5f);
    EXPECT_EQ(kit::r32(font_ + 0x04), 0u);
    EXPECT_EQ(kit::r8(font_ + 0x0A), 3);
    const uint32_t table = kit::r32(font_);

    EXPECT_EQ(kit::call(game::FontAddSheet, font_, 5, 2, 2).u32(), 1u);
    EXPECT_EQ(kit::call(game::FontAddSheet, font_, 6, 1, 1).u32(), 0u) << "no image";
    // The failed add leaves the font without a current image, although sheet 5 was added before
    // it, and text then measures 0.
    EXPECT_EQ(kit::r32(font_ + 0x04), 0u);
    EXPECT_EQ(kit::call(game::FontTextWidth, font_, kit::alloc_string("aa"), 1.0f).u32(), 0u);
    EXPECT_EQ(kit::call(game::FontAddSheet, font_, 7, 1, 4).u32(), 1u);
    // Three entries are used up by 5, the failed 6 and 7, so a failed add costs a place in the
    // table as well.
    EXPECT_EQ(kit::call(game::FontAddSheet, font_, 5, 2, 2).u32(), 0u) << "table full";
    EXPECT_EQ(kit::r8(font_ + 0x09), 3);
    // The hook is not called for the failed add. Entries are 24 bytes apart, so the third one lies
    // at table + 48.
    EXPECT_EQ(added, (std::vector<std::pair<uint32_t, uint64_t>>{{5, table}, {7, table + 48}}));
    // The last sheet added is current but for the index byte.
    EXPECT_EQ(kit::r32(font_ + 0x04), small);
    EXPECT_EQ(kit::r8(font_ + 0x08), 0);
    EXPECT_EQ(kit::r16(font_ + 0x0C), 4u);
    EXPECT_EQ(kit::r16(font_ + 0x0E), 6u);
    // The image's size, 4 columns of 4 by 1 row of 6, next to the cell size in the two fields
    // before.
    EXPECT_EQ(kit::r16(font_ + 0x10), 16u);
    EXPECT_EQ(kit::r16(font_ + 0x12), 6u);
    EXPECT_EQ(widths_of(kit::r32(font_ + 0x18), 4), (std::vector<uint16_t>{11, 2, 2, 2}));
    EXPECT_EQ(kit::r32(table + 24), 0u) << "the failed entry keeps id 0";

    EXPECT_EQ(kit::call(game::FontSelectSheet, font_, 5).u32(), 1u);
    EXPECT_EQ(kit::r32(font_ + 0x04), big);
    EXPECT_EQ(kit::r16(font_ + 0x0C), 8u);
    EXPECT_EQ(kit::call(game::FontSelectSheet, font_, 7).u32(), 1u);
    // Selecting sets the index byte too, to 2 because the failed entry still occupies index 1.
    EXPECT_EQ(kit::r8(font_ + 0x08), 2);
    // An unknown id returns 0 and leaves the current sheet as it was.
    EXPECT_EQ(kit::call(game::FontSelectSheet, font_, 99).u32(), 0u);
    EXPECT_EQ(kit::r8(font_ + 0x08), 2);
    EXPECT_EQ(kit::r32(font_ + 0x04), small);

    kit::call(game::FontRelease, font_);
    // Each loaded image is released once, in table order, and the failed entry adds nothing to the
    // list.
    EXPECT_EQ(released_images(), (std::vector<uint32_t>{big, small}));
    EXPECT_EQ(leaked(), 0u);
}

TEST_F(FontTest, ZeroRowsOrColumnsReachTheDivideTrap) {
    struct Case {
        uint32_t rows, columns;
        const char* out;
    };
    // Only one of the two counts is zero in each case, and the address in the message tells which
    // divide trapped.
    const Case cases[] = {{0, 4, "Encountered break at original vram 0x800AA538\n"},
                          {4, 0, "Encountered break at original vram 0x800AA520\n"}};
    images({{kSheetId, image_item(4, 16, 16)}});
    for (const Case& c : cases) {
        // The trap ends the process with code 1, so it runs in a forked child, and the parent
        // compares the exit code and the printed text.
        const kit::ChildResult r = kit::run_forked([&] {
            kit::call(game::FontInit, font_, 1);
            kit::call(game::FontAddSheet, font_, kSheetId, c.rows, c.columns);
        });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, c.out);
    }
}

class TextMeasureTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        FontDesc s;
        // The table is indexed by glyph, not by character: 'b' is glyph 1. Its odd width of 5
        // shows in the sums and leaves a fraction at scale 1.5.
        s.widths = std::vector<uint16_t>(16, 6);
        s.widths[1] = 5;  // 'b'
        font_ = plant_font(s);
        kit::wf32(game::mem::measure_line_spacing, 2.0f);  // line height trunc(2 + 8) = 10
    }
    uint32_t font_ = 0;
};

TEST_F(TextMeasureTest, GlyphWidthsAndAdvancesSkipNewlinesAndGlyphlessCharacters) {
    EXPECT_EQ(kit::call(game::FontGlyphWidth, font_, 'b').u32(), 5u);
    EXPECT_EQ(kit::call(game::FontGlyphWidth, font_, '?').u32(), 0u);
    // 5 x 1.5 is 7.5, truncated to 7.
    EXPECT_EQ(kit::call(game::FontGlyphAdvance, font_, 'b', 1.5f).u32(), 7u);
    // Maps the newline to glyph 0, which is 6 wide. The results are still 0, so a newline is
    // skipped as a character and not for lack of a glyph.
    kit::w8(game::mem::char_map + '\n', 0);
    EXPECT_EQ(kit::call(game::FontGlyphWidth, font_, '\n').u32(), 0u);
    EXPECT_EQ(kit::call(game::FontGlyphAdvance, font_, '\n', 1.0f).u32(), 0u);
    // Without a current image every glyph measures 0, even while the width table is still in
    // place.
    kit::w32(font_ + 0x04, 0);
    EXPECT_EQ(kit::call(game::FontGlyphWidth, font_, 'b').u32(), 0u);
    EXPECT_EQ(kit::call(game::FontGlyphAdvance, font_, 'b', 1.0f).u32(), 0u);
}

TEST_F(TextMeasureTest, TextWidthTruncatesEachGlyphAndCountsNewlinesAsNothing) {
    struct Case {
        const char* text;
        float scale;
        int32_t width;
    };
    // Each glyph is truncated before adding: "bb" at 1.5 is 7 + 7 = 14, where truncating the sum
    // would give 15.
    const Case cases[] = {{"bb", 1.5f, 14}, {"b\nb", 1.5f, 14}, {"b?b", 1.5f, 14}, {"", 1.5f, 0}, {"ab", 1.0f, 11}};
    for (const Case& c : cases)
        EXPECT_EQ(kit::call(game::FontTextWidth, font_, kit::alloc_string(c.text), c.scale).s32(), c.width) << c.text;
    kit::wf32(font_ + 0x14, 1.5f);
    EXPECT_EQ(kit::call(game::FontTextWidthDefault, font_, kit::alloc_string("bb")).s32(), 14);
}

// 6-pixel glyphs (5 for 'b'), 6-pixel spaces, lines of 10.
TEST_F(TextMeasureTest, WrappedHeightBreaksBetweenWordsOnly) {
    struct Case {
        const char* what;
        const char* text;
        int32_t left, right;
        int32_t height;
    };
    // "aa aa aa" needs 12 + 6 + 12 + 6 + 12 = 48 of 40 pixels, so the third word moves down.
    // "aaaaaa bb" breaks at the space, since 36 + 6 is 42. In "aaaaa cccc c" the second line takes
    // 24 + 6 + 6 = 36 and fits; with the break space carried over it would be 42 and need a third
    // line.
    const Case cases[] = {
        {"left = right", "aa", 40, 40, 0},
        {"left > right", "aa", 50, 40, 0},
        {"empty", "", 0, 40, 0},
        {"one word", "aaaa", 0, 40, 10},
        {"the third word moves down", "aa aa aa", 0, 40, 20},
        {"the same from a left edge", "aa aa aa", 100, 140, 20},
        {"a long word is not split", "aaaaaaaaaa", 0, 40, 10},
        {"a space past the edge breaks", "aaaaaa bb", 0, 40, 20},
        {"leading spaces are dropped", "  aaaaaa", 0, 40, 10},
        {"the break space is not carried", "aaaaa cccc c", 0, 40, 20},
        {"a word of glyphless characters is empty", "aaaaa ????????", 0, 40, 10},
        {"newlines", "aa\n\naa", 0, 40, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::call(game::FontWrappedTextHeight, font_, kit::alloc_string(c.text), c.left, c.right, 1.0f, 1.0f)
                      .s32(),
                  c.height)
            << c.what;
    // A null text address measures 0, as an empty text does.
    EXPECT_EQ(kit::call(game::FontWrappedTextHeight, font_, 0, 0, 40, 1.0f, 1.0f).s32(), 0);
    // The y scale stretches the line: trunc(2 + 1.5 x 8) = 14; the x scale the words.
    EXPECT_EQ(kit::call(game::FontWrappedTextHeight, font_, kit::alloc_string("aa aa"), 0, 40, 2.0f, 1.5f).s32(), 28);
    // The default variant uses the font's own scale on both axes: lines of trunc(2 + 2 x 8) = 18,
    // and two of them because 24 + 12 + 24 is more than 40.
    kit::wf32(font_ + 0x14, 2.0f);
    EXPECT_EQ(kit::call(game::FontWrappedTextHeightDefault, font_, kit::alloc_string("aa aa"), 0, 40).s32(), 36);
}

// A text without spaces or newlines is measured as one line without walking it; every text,
// with or without them, gives what the full wrapping walk gives, at any scale and edges,
// starting at each byte of a word.
TEST_F(TextMeasureTest, WrappedHeightMatchesTheFullWalk) {
    const char* const texts[] = {"a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "b?b?b", "??", "\xff\x80p", "ab cd", " a", "a ",
                                 "\n", "aaaaaaaaaa\n", "aa\naaaaaaaaaaaaaaaa a", "aaaaaaaaa aaaaaaaaaa aa", " ",
                                 "\x01\x21\x1f\x0b\x09\x81\xa0\x8a", "aaaaaaa\n", "aaaaaaaa ", "aaaaaaaaaaa \n"};
    struct Edges {
        int32_t left, right;
    };
    // Left is below right in every pair and no text is empty, because those inputs return 0
    // instead of at least one line.
    const Edges edges[] = {{0, 40}, {0, 1}, {-20, 5}, {100, 400}};
    const float scales[] = {1.0f, 0.5f, 3.0f, -2.0f, 1.0e9f};
    // With -30 the line height is trunc(-30 + 1.5 x 8) = -18, so the two ways of measuring must
    // also agree on heights that run negative.
    const int32_t spacings[] = {2, -30};
    for (const int32_t spacing : spacings) {
        kit::wf32(game::mem::measure_line_spacing, static_cast<float>(spacing));
        const game::widgets::FontView f{kit::rdram(), font_};
        // Uses the same y scale of 1.5 that is passed to FontWrappedTextHeight below; the two have
        // to be changed together.
        const int32_t line = recomp::trunc_w_s(recomp::load_f32(kit::rdram(), game::mem::measure_line_spacing) +
                                               1.5f * static_cast<float>(f.cell_height()));
        for (const char* text : texts)
            for (uint32_t shift = 0; shift < 4; shift++) {
                // The 'b' prefix only moves the start: adding shift steps over it, so the same
                // text is measured from four successive addresses.
                const uint32_t at = kit::alloc_string(std::string(shift, 'b') + text) + shift;
                for (const Edges& e : edges)
                    for (const float scale : scales) {
                        // The glyph callback does nothing, as only the final pen matters. The pen
                        // starts at y 0 and ends at the top of the last line, so one more line
                        // gives the height.
                        const game::widgets::Pen pen = game::widgets::walk_wrapped(
                            f, at, {e.left, 0}, e.left, e.right, scale, line, [](uint8_t, uint8_t, game::widgets::Pen) {});
                        EXPECT_EQ(kit::call(game::FontWrappedTextHeight, font_, at, e.left, e.right, scale, 1.5f).s32(),
                                  game::widgets::add(pen.y, line))
                            << '"' << text << "\" +" << shift << ' ' << e.left << ".." << e.right << " x" << scale
                            << " spacing " << spacing;
                    }
            }
    }
}

}  // namespace
}  // namespace widgettest
