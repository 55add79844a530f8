// Texture-memory loads: what the commands record, and the replay into TMEM byte by byte as
// the console's RDP lays it out (odd rows with their 32-bit halves swapped, row skipping, the
// odd-line counter of Load Block, palettes four times, RGBA32 split over the two halves).
#include <cstring>
#include <string>

#include "renderer/gbi/rsp_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

class LoadTest : public RspTest {
protected:
    static constexpr uint32_t imageAt = 0x10000;

    void SetUp() override {
        RspTest::SetUp();
        // Every console byte of the image area gets its own value.
        for (uint32_t a = imageAt; a < imageAt + 0x10000; a++) byte(a, source(a));
    }
    static uint8_t source(uint32_t address) { return static_cast<uint8_t>(address * 7 + (address >> 8) * 13 + 3); }

    void image(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address = imageAt) {
        rdp().setTextureImage(fmt, siz, width, address);
    }
    void tile(uint8_t index, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem) {
        rdp().setTile(index, fmt, siz, line, tmem, 0, 0, 0, 0, 0, 0, 0);
    }
    // Replays every recorded load into a TMEM filled with 0xEE.
    void replay() {
        std::memset(rdp().tmem, 0xEE, sizeof(rdp().tmem));
        for (const LoadOperation& op : workload.loadOperations) rdp().replayLoad(op);
    }
    uint8_t tmem(uint32_t a) { return rdp().tmem[a]; }
};

TEST_F(LoadTest, LoadTileWritesRowsWithTheOddOnesHalvesSwapped) {
    // 16-bit 32 x 32, line 8 (64 bytes): 32 rows of 8 words.
    image(0, 2, 32);
    tile(0, 0, 2, 8, 0);
    rdp().loadTile(0, 0, 0, 31 << 2, 31 << 2);
    ASSERT_EQ(workload.loadOperations.size(), 1u);
    EXPECT_EQ(workload.loadOperations[0].tile.lrs, 31 << 2);
    replay();
    for (uint32_t row = 0; row < 32; row++) {
        for (uint32_t a = 0; a < 64; a++) {
            const uint32_t swap = (row & 1) ? 4 : 0;
            ASSERT_EQ(tmem(row * 64 + a), source(imageAt + row * 64 + (a ^ swap))) << row << " " << a;
        }
    }
}

TEST_F(LoadTest, ALoadTallerThanTMEMWritesOnlyItsLastRows) {
    // 100 rows of 64 bytes: the first 36 would be overwritten by the wrap, so the replay
    // starts with row 36 at (36 x 64) & 0xFF8, on an even row.
    image(0, 2, 32);
    tile(0, 0, 2, 8, 0);
    rdp().loadTile(0, 0, 0, 31 << 2, 99 << 2);
    replay();
    for (uint32_t k = 0; k < 64; k++) {
        const uint32_t row = 36 + k;
        const uint32_t base = (36 * 64 + k * 64) & 0xFFF;
        for (uint32_t a = 0; a < 64; a++) {
            const uint32_t swap = (row & 1) ? 4 : 0;
            ASSERT_EQ(tmem(base + a), source(imageAt + row * 64 + (a ^ swap))) << row << " " << a;
        }
    }
}

TEST_F(LoadTest, LoadBlockStepsLinesByItsOddLineCounter) {
    struct Case {
        uint16_t dxt;
        uint32_t stride;  // TMEM bytes from one word to the next
        bool alternate;   // the halves swap on every other word
    };
    const Case cases[] = {{0, 8, false}, {2048, 8 + 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dxt);
        workload.reset();
        image(0, 2, 64);
        tile(0, 0, 2, 2, 0);  // line of 16 bytes
        rdp().loadBlock(0, 0, 0, 63, c.dxt);  // 64 texels: 16 words
        replay();
        for (uint32_t k = 0; k < 16; k++) {
            const uint32_t swap = (c.alternate && (k & 1)) ? 4 : 0;
            for (uint32_t b = 0; b < 8; b++) {
                ASSERT_EQ(tmem(k * c.stride + (b ^ swap)), source(imageAt + 8 * k + b)) << k << " " << b;
            }
        }
    }
}

TEST_F(LoadTest, LoadBlockTakesUpTo2048Texels) {
    image(0, 2, 64);
    tile(0, 0, 2, 0, 0);
    rdp().loadBlock(0, 0, 0, 2047, 0);
    EXPECT_EQ(workload.loadOperations.size(), 1u);
    rdp().loadBlock(0, 0, 0, 2048, 0);
    rdp().loadBlock(0, 8, 0, 4, 0);  // inverted
    EXPECT_EQ(workload.loadOperations.size(), 1u);
    // The dropped loads still set the tile's size fields.
    EXPECT_EQ(rdp().tiles[0].uls, 8);
    EXPECT_EQ(rdp().tiles[0].lrs, 4);
}

TEST_F(LoadTest, APaletteFillsTheHighHalfWithEachEntryFourTimes) {
    image(0, 2, 256);
    tile(0, 0, 0, 0, 256);
    rdp().loadTLUT(0, 0, 0, 255 << 2, 0);
    replay();
    for (uint32_t a = 0; a < 0x800; a++) ASSERT_EQ(tmem(a), 0xEE) << a;
    for (uint32_t e = 0; e < 256; e++) {
        for (uint32_t k = 0; k < 8; k++) {
            ASSERT_EQ(tmem(0x800 + 8 * e + k), source(imageAt + 2 * e + (k & 1))) << e << " " << k;
        }
    }
}

TEST_F(LoadTest, RGBA32KeepsRedAndGreenBelowBlueAndAlphaAbove) {
    image(0, 3, 8);
    tile(0, 0, 3, 2, 0);
    rdp().loadTile(0, 0, 0, 1 << 2, 0);  // two texels: one word
    replay();
    const uint32_t t = imageAt;
    const uint8_t low[4] = {source(t), source(t + 1), source(t + 4), source(t + 5)};
    const uint8_t high[4] = {source(t + 2), source(t + 3), source(t + 6), source(t + 7)};
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(tmem(k), low[k]) << k;
        EXPECT_EQ(tmem(0x800 + k), high[k]) << k;
    }
    EXPECT_EQ(tmem(4), 0xEE);
}

TEST_F(LoadTest, PixelSizeMessagesOnlyInDeveloperMode) {
    UserConfiguration config;
    state->ext.userConfig = &config;
    struct Case {
        bool developer;
        bool palette;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {false, true, {}},
        {true, true,
         {"Load Operation #0: RDP::loadTLUT called with incorrect texture image siz 3. Loading TLUTs that don't use "
          "16-bit formats might not work correctly."}},
        {true, false,
         {"Load Operation #0: RDP::loadTile called with texture image siz 3 and tile descriptor #1 with siz 0. Pixel "
          "size mismatch might not work correctly."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.developer * 2 + c.palette);
        workload.reset();
        config.developerMode = c.developer;
        image(0, 3, 16);
        tile(1, 0, 0, 1, 0);
        if (c.palette) {
            rdp().loadTLUT(1, 0, 0, 15 << 2, 0);
        } else {
            rdp().loadTile(1, 0, 0, 15 << 2, 0);
        }
        ASSERT_EQ(workload.messages.size(), c.texts.size());
        for (size_t i = 0; i < c.texts.size(); i++) {
            EXPECT_EQ(workload.messages[i].text, c.texts[i]);
            EXPECT_EQ(workload.messages[i].kind, 0u);
            EXPECT_EQ(workload.messages[i].index, 0u);
        }
        EXPECT_EQ(workload.loadOperations.size(), 1u);  // the load goes ahead
    }
}

TEST_F(LoadTest, ALoadFromADrawnFramebufferClosesThePairAndRecordsATileCopy) {
    // A 320 x 240 16-bit colour image drawn this frame, then loaded from as a texture.
    buildScene();
    rsp().drawTriangle(0, 1, 2);
    rdp().setColorImage(0, 2, 320, 0x40000);  // drawing moves on to another image
    const uint32_t start = 0x100000 + 640 * 100 + 320;  // row 100, x 160: inside what was drawn
    image(0, 2, 320, start);
    tile(0, 0, 2, 8, 0);
    rdp().loadTile(0, 0, 0, 31 << 2, 7 << 2);
    // The pair that drew the image is closed so its result is registered...
    EXPECT_EQ(workload.fbPairs[0].endReason, 1u);
    ASSERT_NE(state->framebufferManager.get(0x100000), nullptr);
    // ...and the load is served from it: TMEM words 0-63 with a tile copy of 32 x 8 pixels.
    const auto& ranges = state->framebufferManager.tmemRanges;
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start, 0u);
    EXPECT_EQ(ranges[0].end, 64u);
    EXPECT_EQ(ranges[0].tileCopyId, 1u);
    EXPECT_EQ(ranges[0].region.left, 160u);
    EXPECT_EQ(ranges[0].region.top, 100u);
    EXPECT_EQ(ranges[0].region.right, 192u);
    EXPECT_EQ(ranges[0].region.bottom, 108u);
    ASSERT_EQ(state->pendingFramebufferOperations.size(), 1u);
    EXPECT_EQ(state->pendingFramebufferOperations[0].kind, 2u);

    // The same rectangle again reuses the copy; a load from plain memory forgets the words.
    rdp().loadTile(0, 0, 0, 31 << 2, 7 << 2);
    EXPECT_EQ(state->pendingFramebufferOperations.size(), 1u);
    EXPECT_EQ(state->framebufferManager.tmemRanges.size(), 1u);
    image(0, 2, 32, imageAt);
    rdp().loadTile(0, 0, 0, 31 << 2, 7 << 2);
    EXPECT_TRUE(state->framebufferManager.tmemRanges.empty());
}

}  // namespace
}  // namespace gbitest
