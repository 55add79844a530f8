// Image drawing as exact display-list words. The expected words are worked out by hand from
// the command formats (F3DEX2) and the strip rules, with the game constants planted:
// 4.0 screen units to 10.2, 1024.0 for the 5.10 step, 4.0 rows to screen height.
#include <vector>

#include "gfx/gfx.h"
#include "game/gfx/image_data.h"
#include "kit.h"
#include "memory/memory.h"

namespace {

using Words = std::vector<uint32_t>;

// Each test draws into the same list at kList and compares the words up to the returned end
// pointer. A later draw overwrites an earlier one, so a list needed afterwards has to be copied
// out first.
class ImageDrawTest : public kit::RdramTest {
protected:
    static constexpr uint32_t kList = 0x80400000;
    void SetUp() override {
        kit::RdramTest::SetUp();
        gfxtest::plant_image_drawing_data();
        // A scale of 1 keeps the expected coordinates at four units a pixel. BeginImageDrawing
        // replaces both values.
        kit::wf32(game::mem::gfx_image_scale_x, 1.0f);
        kit::wf32(game::mem::gfx_image_scale_y, 1.0f);
    }
    // Builds an image item with its format, width and height as halfwords from offset 8, the
    // palette address at 0x10 and the texel address at 0x14. The two addresses differ so that the
    // expected words show which one a load command used.
    static uint32_t image(uint16_t format, uint16_t w, uint16_t h) {
        const uint32_t item = kit::alloc(0x18);
        kit::w32(item, 0xFFFFFFFF);
        kit::w16(item + 8, format);
        kit::w16(item + 10, w);
        kit::w16(item + 12, h);
        kit::w32(item + 0x10, 0x80500000);
        kit::w32(item + 0x14, 0x80510000);
        return item;
    }
    static Words list(uint32_t from, uint32_t end) {
        Words w;
        for (uint32_t a = from; a < end; a += 4) w.push_back(kit::r32(a));
        return w;
    }
    // Draws part of an image at scale 1 in the colour 0x11223344; x0 to y1 choose the texels, x
    // and y the place on screen.
    static uint32_t region(uint32_t img, float x, float y, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        return kit::call(game::DrawImageRegion, kList, img, x, y, x0, y0, x1, y1, 1.0f, 1.0f, 0x11, 0x22, 0x33, 0x44)
            .u32();
    }
};

TEST_F(ImageDrawTest, BeginImageDrawingWritesTheFifteenModesForEachFlagChoice) {
    const Words common = {0xE7000000, 0, 0xE3000A01, 0, 0xE3000800, 0x00800000, 0xE3001801, 0, 0xE3001A01, 0,
                          0xE3000C00, 0, 0xE3000F00, 0, 0xE3001201, 0x00002000, 0xE3001402, 0x00000C00,
                          0xE3000D01, 0, 0xE3001700, 0, 0xD9000000, 0, 0xD7000000, 0};
    // Flag 2 chooses the render mode and flag 4 the combiner, each without regard to the other, so
    // four rows cover the pairs. The 13 common commands and these two make 15, or 120 bytes.
    const struct {
        uint8_t flags;
        uint32_t render, c0, c1;
    } cases[] = {{0, 0x0F0A4000, 0xFCFFFFFF, 0xFFFCF279},
                 {2, 0x00504240, 0xFCFFFFFF, 0xFFFCF279},
                 {4, 0x0F0A4000, 0xFC119623, 0xFF2FFFFF},
                 {6, 0x00504240, 0xFC119623, 0xFF2FFFFF}};
    for (const auto& c : cases) {
        const uint32_t end = kit::call(game::BeginImageDrawing, kList, c.flags, 640, 480).u32();
        ASSERT_EQ(end, kList + 120);
        Words want = common;
        want.insert(want.end(), {0xE200001C, c.render, c.c0, c.c1});
        EXPECT_EQ(list(kList, end), want) << int(c.flags);
        // The scale is the screen size over 320 by 240: 640 / 320 = 2 and 480 / 240 = 2.
        EXPECT_EQ(kit::rf32(game::mem::gfx_image_scale_x), 2.0f);
        EXPECT_EQ(kit::rf32(game::mem::gfx_image_scale_y), 2.0f);
    }
}

TEST_F(ImageDrawTest, Rgba32SixtyFourWideDrawsFifteenRowStrips) {
    const uint32_t img = image(1, 64, 30);
    const uint32_t end = region(img, 0.0f, 0.0f, 0, 0, 64, 30);
    // A row takes 64 * 4 = 256 bytes, so 16 rows fill the 4096 bytes of texture memory. A strip
    // draws 15 and loads one more. Both strips name the same image address: the rows are picked by
    // the load tile, from 15 * 4 = 0x3C in the second. The second tile size command then starts at
    // 0 again, so each strip's texture coordinates begin at 0.
    const Words want = {
        0xE7000000, 0, 0xFA000000, 0x11223344, 0xE3001001, 0,
        // strip 1: rows 0-14 (16 loaded)
        0xFD18003F, 0x80510000, 0xF5182000, 0x07080200, 0xE6000000, 0, 0xF4000000, 0x070FC03C, 0xE7000000, 0,
        0xF5182000, 0x00080200, 0xF2000000, 0x000FC03C, 0xF2000000, 0x000FC03C, 0xE410003C, 0x00000000,
        0xE1000000, 0, 0xF1000000, 0x04000400,
        // strip 2: rows 15-29
        0xFD18003F, 0x80510000, 0xF5182000, 0x07080200, 0xE6000000, 0, 0xF400003C, 0x070FC078, 0xE7000000, 0,
        0xF5182000, 0x00080200, 0xF200003C, 0x000FC078, 0xF2000000, 0x000FC03C, 0xE4100078, 0x0000003C,
        0xE1000000, 0, 0xF1000000, 0x04000400};
    EXPECT_EQ(list(kList, end), want);
}

TEST_F(ImageDrawTest, ColourIndexFourBitLoadsItsPaletteAndHalfColumns) {
    const uint32_t img = image(7, 20, 10);
    const uint32_t end = region(img, 10.0f, -5.0f, 0, 0, 20, 10);
    // Four-bit texels are loaded as 8-bit ones, two to a column, so the image width is 20 / 2 =
    // 10, stored as 9. The drawing tile then turns back to the 4-bit size. The palette load stores
    // 15 for its 16 entries.
    const Words want = {
        0xE7000000, 0, 0xFA000000, 0x11223344,
        0xE3001001, 0x8000, 0xFD100000, 0x80500000, 0xE8000000, 0, 0xF5000100, 0x07000000, 0xE6000000, 0,
        0xF0000000, 0x0703C000, 0xE7000000, 0,
        // 20 texels padded to 32 (16 bytes a row): 2048 / 16 = 128 rows fit, all 10 in one strip
        0xFD480009, 0x80510000, 0xF5480400, 0x07080200, 0xE6000000, 0, 0xF4000000, 0x07024028, 0xE7000000, 0,
        0xF5400400, 0x00080200, 0xF2000000, 0x0004C028, 0xF2000000, 0x0004C028,
        // X = 40, Y = -20 (above the edge: drawn from 0, T = 20 * 1024 >> 7)
        0xE4078014, 0x00028000, 0xE1000000, 0x000000A0, 0xF1000000, 0x04000400};
    EXPECT_EQ(list(kList, end), want);
}

TEST_F(ImageDrawTest, StripsOfEveryFormat) {
    // format -> (tile format, size) of the texture image, the row budget in rows per strip
    // for a 32-texel rectangle, and the line of the load tile.
    const struct {
        uint16_t format;
        // The last column is the rows that fit less one, because each strip loads one row beyond
        // those it draws. Format 2 takes 64 bytes a row: 4096 / 64 = 64, so 63. Format 7 takes 16
        // bytes and has half the memory: 2048 / 16 = 128, so 127.
        uint32_t timg, tile7, tile0, rows_per_strip;
    } cases[] = {
        {1, 0xFD18001F, 0xF5181000, 0xF5181000, 31},  // 128 bytes a row: 32 rows fit
        {2, 0xFD10001F, 0xF5101000, 0xF5101000, 63},
        {3, 0xFD70001F, 0xF5701000, 0xF5701000, 63},
        {4, 0xFD48001F, 0xF5480800, 0xF5480800, 63},  // palette halves the budget
        {5, 0xFD68001F, 0xF5680800, 0xF5680800, 127},
        {6, 0xFD88001F, 0xF5880800, 0xF5880800, 127},
        {7, 0xFD48000F, 0xF5480400, 0xF5400400, 127},
        {8, 0xFD68000F, 0xF5680400, 0xF5600400, 255},
        {9, 0xFD88000F, 0xF5880400, 0xF5800400, 255},
    };
    for (const auto& c : cases) {
        const uint32_t rows = c.rows_per_strip + 5;  // one full strip and one of 5 rows
        const uint32_t img = image(c.format, 32, static_cast<uint16_t>(rows));
        const uint32_t end = region(img, 0.0f, 0.0f, 0, 0, 32, rows);
        const Words w = list(kList, end);
        // Sync, colour and palette mode come first as 6 words. The palette formats, 4 and 7, add
        // 12 words of palette load. A strip is 22 words.
        const std::size_t strips = (c.format == 4 || c.format == 7) ? 18 : 6;
        ASSERT_EQ(w.size(), strips + 2 * 22) << c.format;
        for (int s = 0; s < 2; s++) {
            const std::size_t at = strips + 22 * static_cast<std::size_t>(s);
            // t is the strip's first row and n its row count. For format 1 the second strip has t
            // = 31 and n = 5, so it loads from 31 * 4 = 124 to 36 * 4 = 144.
            const uint32_t t = s == 0 ? 0 : c.rows_per_strip, n = s == 0 ? c.rows_per_strip : 5;
            EXPECT_EQ(w[at], c.timg) << c.format;
            EXPECT_EQ(w[at + 2], c.tile7) << c.format;
            EXPECT_EQ(w[at + 6], 0xF4000000u | t * 4) << c.format;
            EXPECT_EQ(w[at + 10], c.tile0) << c.format;
            EXPECT_EQ(w[at + 13], (31u * 4) << 12 | (t + n) * 4) << c.format;
            EXPECT_EQ(w[at + 15], (31u * 4) << 12 | n * 4) << c.format;
        }
    }
}

TEST_F(ImageDrawTest, CornerLeftOfTheScreenAdvancesTheTextureStart) {
    const uint32_t img = image(2, 16, 4);
    const uint32_t end = region(img, -8.0f, 0.0f, 0, 0, 16, 4);  // X = -32 in 10.2
    const Words w = list(kList, end);
    // Counted from the end, since the last three commands hold the rectangle, its texture start
    // and its steps.
    EXPECT_EQ(w[w.size() - 6], 0xE4000000u | 32u << 12 | 16u);  // to (64 - 32, 16)
    EXPECT_EQ(w[w.size() - 5], 0u);                               // drawn from (0, 0)
    // 32 * 1024 >> 7 is 256, or 8 texels with 5 fraction bits: just the part of the image left of
    // the edge.
    EXPECT_EQ(w[w.size() - 3], (32u * 1024u >> 7) << 16);         // S = 32 * dsdx >> 7
}

TEST_F(ImageDrawTest, DrawImageDrawsTheWholeImage) {
    const uint32_t img = image(2, 16, 4);
    const uint32_t a = kit::call(game::DrawImage, kList, img, 3.0f, 4.0f, 1.0f, 1.0f, 0x11, 0x22, 0x33, 0x44).u32();
    const Words whole = list(kList, a);
    // Writes over the first list, which is why whole was copied before this call.
    const uint32_t b = region(img, 3.0f, 4.0f, 0, 0, 16, 4);
    EXPECT_EQ(list(kList, b), whole);
    EXPECT_EQ(whole[whole.size() - 6], 0xE4000000u | (12u + 64u) << 12 | (16u + 16u));  // texel for texel
}

TEST_F(ImageDrawTest, FormatOutsideTheNineStopsAfterTwoCommands) {
    const uint32_t img = image(10, 16, 4);
    // The sync and the colour are written before the format is looked at, so the list holds two
    // commands and the word at offset 16 is still 0.
    EXPECT_TRUE(kit::crashed([&] { region(img, 0.0f, 0.0f, 0, 0, 16, 4); }).has_value());
    EXPECT_EQ(kit::r32(kList + 8), 0xFA000000u);
    EXPECT_EQ(kit::r32(kList + 16), 0u);
}

TEST_F(ImageDrawTest, TintedRectangles) {
    // Sets the scale to 320 / 320 = 1 and 240 / 240 = 1, on which the expected words rest.
    kit::call(game::BeginImageDrawing, kList, 6, 320, 240);
    // The arguments are two corners, not a corner and a size. The steps stretch one texel over the
    // rectangle: 1024 / 100 gives 10 and 1024 / 50 gives 20, packed as 0x000A0014.
    uint32_t end = kit::call(game::DrawTintedRect, kList, 10, 20, 110, 70, 1, 2, 3, 4).u32();
    const Words want = {0xE7000000, 0,          0xFA000000, 0x01020304, 0xE3001001, 0,          0xFD680007,
                        0x800E49A8, 0xF5680800, 0x07080200, 0xE6000000, 0,          0xF4000000, 0x07070070,
                        0xE7000000, 0,          0xF5680800, 0x00080200, 0xF2000000, 0x00070070, 0xE41B8118,
                        0x00028050, 0xE1000000, 0,          0xF1000000, 0x000A0014};
    ASSERT_EQ(end, kList + 104);
    EXPECT_EQ(list(kList, end), want);

    // With no width there is nothing to divide by, and the step across is 0 instead.
    end = kit::call(game::DrawTintedRect, kList, 40, 20, 40, 70, 1, 2, 3, 4).u32();  // zero width
    EXPECT_EQ(kit::r32(end - 4), 0x00000014u);  // dsdx 0, dtdy 20
    // 9000 scales to 36000 in 10.2, negative as 16 bits: the field is 0, s advances, t does not.
    end = kit::call(game::DrawTintedRect, kList, 9000, 9000, 9100, 9050, 1, 2, 3, 4).u32();
    // The far corner wraps too: 9100 * 4 = 36,400 and 9050 * 4 = 36,200 are both above 32,767, so
    // its fields are 0 as well.
    EXPECT_EQ(kit::r32(end - 24), 0xE4000000u);
    EXPECT_EQ(kit::r32(end - 20), 0u);
    EXPECT_EQ(kit::r32(end - 12), 2308u << 16);  // -((-29536 * 10) >> 7)
    EXPECT_EQ(kit::r32(end - 4), 0x000A0014u);
}

}  // namespace
