// The S2DEX command sets: object texture loads, the guarded texture rectangle, move word,
// the background copy and the scaled background, driven through display lists for the
// commands and through a recording target for the backgrounds' RDP sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "renderer/gbi/command_fixture.h"
#include "gbi/s2dex.h"

namespace gbitest {
namespace {

using Prism::S2DEX::BackgroundInputs;
using Prism::S2DEX::BackgroundRecord;
using Prism::S2DEX::BackgroundTarget;

// Coordinates are in quarter pixels, so 4 is one row. The lower edge is read differently by the
// two backgrounds: the copy tests expect lry to name the last row drawn (0x7C for a strip of
// 0x80), while the scaled tests expect it to be the row where the next strip starts.
struct Rect {
    int32_t ulx, uly, lrx, lry;
    int16_t s, t, dsdx, dtdy;
};

// Records what a background command does.
class Recorder final : public BackgroundTarget {
public:
    void setTextureImage(uint8_t, uint8_t, uint16_t, uint32_t address) override { images.push_back(address); }
    // Keeps just the latest line value for each tile, since a later call overwrites an earlier
    // one. The mask holds the index inside the eight entries.
    void setTile(uint8_t tile, uint8_t, uint8_t, uint16_t line, uint16_t, uint8_t, uint8_t, uint8_t) override {
        lastLine[tile & 7] = line;
    }
    void setTileSize(uint8_t, uint16_t, uint16_t, uint16_t, uint16_t) override { tileSizes++; }
    // Bounds are stored in the order uls, ult, lrs, lrt, so the tests read a load's first row from
    // index 1 and its last row from index 3.
    void loadTile(uint8_t, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) override {
        loads.push_back({uls, ult, lrs, lrt});
        loadsSinceRect++;
    }
    void texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t, int16_t s, int16_t t, int16_t dsdx,
                 int16_t dtdy) override {
        rects.push_back({ulx, uly, lrx, lry, s, t, dsdx, dtdy});
        // A rectangle that follows another with no load in between would redraw the strip already
        // in TMEM. It is counted here, and the load counter then restarts for the next rectangle.
        rectsWithoutLoad += loadsSinceRect == 0 ? 1 : 0;
        loadsSinceRect = 0;
    }
    // The hashable flag stands in for the outcome of the lookup, so a test picks the whole-image
    // path or the strip path without real texture data.
    bool hashOrProbe(uint16_t, uint16_t, uint8_t, uint8_t, uint16_t, uint8_t, uint64_t& hash) override {
        hash = hashable ? 0x1234 : 0;
        return hashable;
    }
    void setTileHashOverride(uint8_t, uint64_t hash) override { overrides.push_back(hash); }
    // A clear goes into the same list as a 0, which keeps the order of set and clear visible. The
    // hash handed out on success is 0x1234, so the two can't be confused.
    void clearTileHashOverride(uint8_t) override { overrides.push_back(0); }
    void beginCapture() override { captures++; }
    void endCapture() override { ends++; }

    bool hashable = false;
    std::vector<uint32_t> images;
    uint16_t lastLine[8] = {};
    int tileSizes = 0;
    std::vector<std::array<uint16_t, 4>> loads;
    std::vector<Rect> rects;
    int loadsSinceRect = 0;
    int rectsWithoutLoad = 0;
    std::vector<uint64_t> overrides;
    int captures = 0;
    int ends = 0;
};

// Sizes are in quarter texels, so 320 * 4 is 320 texels. The frame equals the image and starts at
// the origin, which leaves the strip height as the thing that decides how many loads follow.
BackgroundRecord copyRecord(uint16_t imageW, uint16_t imageH, uint16_t tmemH, uint8_t fmt = 0) {
    BackgroundRecord bg;
    bg.imageW = imageW;
    bg.imageH = imageH;
    bg.frameX = 0;
    bg.frameY = 0;
    bg.frameW = imageW;
    bg.frameH = imageH;
    bg.imageFmt = fmt;
    bg.imageSiz = 2;
    // The copy reads word30 as the strip height in quarter rows. The scaled background reads the
    // same field as its vertical scale, as scaledRecord sets it.
    bg.word30 = tmemH;
    return bg;
}

// A 320 by 240 scissor in quarter pixels with the fast path off, so a background is drawn strip by
// strip unless a test turns the fast path on.
BackgroundInputs stripInputs() {
    BackgroundInputs in;
    in.framebufferFastPath = false;
    in.scissorLeft = 0;
    in.scissorTop = 0;
    in.scissorRight = 320 * 4;
    in.scissorBottom = 240 * 4;
    in.imageAddress = 0x20000;
    return in;
}

// ---------------------------------------------------------------------------------------
// Background copy

TEST(S2dexBackgroundCopy, StripsCoverWholeRowsPerLoadAndDropTheRemainder) {
    Recorder r;
    Prism::S2DEX::drawBackgroundCopy(copyRecord(320 * 4, 0x3C0, 0x80), stripInputs(), r);
    // 0x3C0 is 240 rows and 0x80 is 32 rows, so 7 whole strips cover 224 rows and the half strip
    // left over gets no load.
    ASSERT_EQ(r.loads.size(), 7u);
    ASSERT_EQ(r.rects.size(), 7u);
    for (uint32_t i = 0; i < 7; i++) {
        EXPECT_EQ(r.loads[i][1], 0x80 * i);
        EXPECT_EQ(r.loads[i][3], 0x80 * i + 0x7C);
        EXPECT_EQ(r.rects[i].uly, static_cast<int32_t>(0x80 * i));
        EXPECT_EQ(r.rects[i].lry, static_cast<int32_t>(0x80 * i + 0x7C));
    }
    // 0x3C0 - 7 x 0x80 = 0x40: the last 16 rows are not drawn.
    EXPECT_EQ(0x3C0 - r.rects.back().lry - 4, 0x40);
    EXPECT_EQ(r.ends, 1);
}

// The strip height ends as zero in each case. The last one gets there by halving: format 2 is
// colour indexed, which takes half the rows, and 1 / 2 is 0 in integers.
TEST(S2dexBackgroundCopy, RecordsThatHoldNoRowPerStripDrawNothing) {
    struct Case {
        uint16_t tmemH;
        uint8_t fmt;
    } cases[] = {{0, 0}, {0, 2}, {1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tmemH " << c.tmemH << " fmt " << int(c.fmt));
        Recorder r;
        Prism::S2DEX::drawBackgroundCopy(copyRecord(320 * 4, 0x3C0, c.tmemH, c.fmt), stripInputs(), r);
        EXPECT_TRUE(r.loads.empty());
        EXPECT_TRUE(r.rects.empty());
    }
}

TEST(S2dexBackgroundCopy, AColourIndexedImageLoadsHalfTheRows) {
    Recorder r;
    Prism::S2DEX::drawBackgroundCopy(copyRecord(320 * 4, 0x200, 0x80, 2), stripInputs(), r);
    // The strip of 0x80 is halved to 0x40, since a colour-indexed image leaves the upper half of
    // TMEM to its palette. 0x200 / 0x40 gives 8 loads, where another format would need 4.
    EXPECT_EQ(r.loads.size(), 0x200u / 0x40u);
}

TEST(S2dexBackgroundCopy, AHashableImageIsOneLoadAndOneRectangle) {
    Recorder r;
    r.hashable = true;
    BackgroundInputs in = stripInputs();
    in.framebufferFastPath = true;
    Prism::S2DEX::drawBackgroundCopy(copyRecord(320 * 4, 0x3C0, 0x80), in, r);
    EXPECT_EQ(r.loads.size(), 1u);
    ASSERT_EQ(r.rects.size(), 1u);
    // The single rectangle reaches the last row of the image, including the 16 rows that the strip
    // path drops for this same record.
    EXPECT_EQ(r.rects[0].lry, 0x3C0 - 4);
    // The override has to be cleared after the rectangle, or later draws with that tile would
    // still use this image's hash.
    EXPECT_EQ(r.overrides, (std::vector<uint64_t>{0x1234, 0}));
}

// ---------------------------------------------------------------------------------------
// Scaled background

BackgroundRecord scaledRecord(uint16_t w, uint16_t h, uint16_t sw, uint16_t sh) {
    BackgroundRecord bg;
    bg.imageW = static_cast<uint16_t>(w * 4);
    bg.imageH = static_cast<uint16_t>(h * 4);
    bg.frameW = static_cast<uint16_t>(320 * 4);
    bg.frameH = static_cast<uint16_t>(240 * 4);
    bg.imageSiz = 2;
    bg.word28 = sw;
    bg.word30 = sh;
    return bg;
}

TEST(S2dexScaledBackground, OutsideTheScissorLoadsAndDrawsNothing) {
    Recorder r;
    BackgroundRecord bg = scaledRecord(320, 240, 1024, 1024);
    // The frame's left edge is at 1600 quarter pixels, beyond the scissor's right edge at 1280, so
    // nothing is visible.
    bg.frameX = static_cast<int16_t>(400 * 4);
    Prism::S2DEX::drawScaledBackground(bg, stripInputs(), r);
    EXPECT_TRUE(r.loads.empty());
    EXPECT_TRUE(r.rects.empty());
    EXPECT_TRUE(r.images.empty());
}

TEST(S2dexScaledBackground, ZeroScaleReadsAsTheSmallestStep) {
    Recorder zero, one;
    Prism::S2DEX::drawScaledBackground(scaledRecord(64, 64, 0, 0), stripInputs(), zero);
    Prism::S2DEX::drawScaledBackground(scaledRecord(64, 64, 1, 1), stripInputs(), one);
    ASSERT_FALSE(zero.rects.empty());
    EXPECT_EQ(zero.rects.front().dsdx, 1);
    EXPECT_EQ(zero.rects.size(), one.rects.size());
    EXPECT_EQ(zero.loads, one.loads);
}

TEST(S2dexScaledBackground, AStartBeyondTheRightEdgeBeginsOneRowDown) {
    BackgroundInputs in = stripInputs();
    in.framebufferFastPath = true;
    Recorder beyond, plain;
    beyond.hashable = plain.hashable = true;
    BackgroundRecord bg = scaledRecord(64, 64, 1024, 1024);
    // A 16 by 16 frame keeps the visible part inside the image: columns 8 to 23 of 64, from row 1.
    // With no wrap to handle, one image address tells the whole start position.
    bg.frameW = 16 * 4;
    bg.frameH = 16 * 4;
    // Image positions are in 1/32 texel. This is texel 72 of a 64 texel row, which carries over to
    // texel 8 of the next row.
    bg.imageX = static_cast<uint16_t>(64 * 32 + 8 * 32);  // 8 texels past the right edge
    Prism::S2DEX::drawScaledBackground(bg, in, beyond);
    bg.imageX = 8 * 32;
    bg.imageY = 32;  // one row down
    Prism::S2DEX::drawScaledBackground(bg, in, plain);
    ASSERT_EQ(beyond.images.size(), 1u);
    EXPECT_EQ(beyond.images, plain.images);
    // At two bytes a texel, one row is 128 bytes and 8 texels are 16, so the address is 0x20000 +
    // 0x90.
    EXPECT_EQ(beyond.images[0], in.imageAddress + 64 * 2 + 8 * 2);  // row 1, texel 8
}

TEST(S2dexScaledBackground, ThirtyTwoBitImagesUseTheFixedBudget) {
    // line = (10240 + 63) / 64 + 1 = 161 words whatever the width, so 480 / 161 = 2 rows a
    // load: the first strip of a full-scale image covers 2 output rows.
    for (uint16_t w : {16, 64, 320}) {
        SCOPED_TRACE(w);
        Recorder r;
        BackgroundRecord bg = scaledRecord(w, 64, 1024, 1024);
        bg.imageSiz = 3;
        Prism::S2DEX::drawScaledBackground(bg, stripInputs(), r);
        EXPECT_EQ(r.lastLine[0], 161);
        ASSERT_FALSE(r.rects.empty());
        // At scale 1024 one image row makes one output row, so the two rows held by a load show up
        // as a height of 8 quarter pixels.
        EXPECT_EQ(r.rects[0].lry - r.rects[0].uly, 2 * 4);
    }
}

TEST(S2dexScaledBackground, TheFastPathIssuesOneLoadAndOneRectangle) {
    BackgroundInputs in = stripInputs();
    in.framebufferFastPath = true;
    Recorder r;
    r.hashable = true;
    // At scale 512 the image would be 640 by 480 on screen, larger than the frame, and it still
    // has to go out as one load and one rectangle.
    Prism::S2DEX::drawScaledBackground(scaledRecord(320, 240, 512, 512), in, r);
    EXPECT_EQ(r.loads.size(), 1u);
    EXPECT_EQ(r.rects.size(), 1u);
    EXPECT_EQ(r.captures, 1);
    EXPECT_EQ(r.ends, 1);
}

TEST(S2dexScaledBackground, RowsWiderThanTMEMDrawNothing) {
    struct Case {
        uint16_t width;
        uint8_t fmt;
        // TMEM holds 4096 bytes and these texels take two each. 2100 texels need 4200 bytes. 1100
        // need 2200, over the 2048 left beside a palette. 2040 need 4080, which would fit, so that
        // case depends on the render mode and not on width alone.
        uint32_t renderMode;
    } cases[] = {{2100, 0, 0}, {1100, 2, 0}, {2040, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Recorder r;
        BackgroundRecord bg = scaledRecord(c.width, 64, 1024, 1024);
        bg.imageFmt = c.fmt;
        bg.frameW = static_cast<uint16_t>(c.width * 4);
        BackgroundInputs in = stripInputs();
        // Moves the scissor past the frame's right edge. At the usual 320 pixels it would cut the
        // visible row short, and the width under test would not be reached.
        in.scissorRight = 0xFFFF * 4;
        in.objRenderMode = c.renderMode;
        in.fixBilerpMismatch = false;
        Prism::S2DEX::drawScaledBackground(bg, in, r);
        EXPECT_TRUE(r.rects.empty());
        EXPECT_TRUE(r.loads.empty());
    }
}

// The output rows the background covers, worked out plainly from the frame, the scaled
// image height and the scissor.
struct RowSpan {
    int32_t first = 0;
    int32_t count = 0;
};
// Serves as an independent answer for the strip test, so it should not borrow code from the
// drawing routine. With scale 256 and frameY 30, top is 30 and bottom is cut to 960, giving first
// row 7 and 232 rows, which end at row 239.
RowSpan visibleRows(const BackgroundRecord& bg, const BackgroundInputs& in) {
    const int32_t sh = bg.word30 == 0 ? 1 : bg.word30;
    // The height is in quarter rows and is cut to a whole row after taking one off, so an exact
    // fit loses its last row: 480 at scale 1024 becomes 479, then 476, or 119 rows.
    const int32_t scaledH = ((int32_t{bg.imageH} * 1024 / sh) - 1) & ~3;
    const int32_t top = std::max<int32_t>(bg.frameY, in.scissorTop);
    const int32_t bottom = std::min<int32_t>(bg.frameY + std::min<int32_t>(bg.frameH, scaledH), in.scissorBottom);
    // Less than one whole row counts as nothing visible. This also catches a frame that lies
    // wholly outside the scissor, where the difference is negative.
    if (bottom - top < 4) return {};
    return {top / 4, (bottom - top) / 4};
}

TEST(S2dexScaledBackground, StripsCoverEveryVisibleRowOnceInOrder) {
    const uint16_t scales[] = {256, 700, 1024, 1500, 2048, 4000};
    int checked = 0;
    for (uint16_t sh : scales) {
        for (uint16_t sw : {uint16_t{512}, uint16_t{1024}, uint16_t{3000}}) {
            for (int flip = 0; flip < 2; flip++) {
                // The starts are the top row, a row with a fraction (37 and 5/32), and row 200 of
                // a 120 row image, which lies past the bottom edge.
                for (uint16_t imageY : {uint16_t{0}, uint16_t{37 * 32 + 5}, uint16_t{200 * 32}}) {
                    // -40 puts ten rows above the scissor. 30 is not a whole row, so the first
                    // strip is expected at row 7, or 28 quarter pixels.
                    for (int16_t frameY : {int16_t{0}, int16_t{-40}, int16_t{30}}) {
                        BackgroundRecord bg = scaledRecord(200, 120, sw, sh);
                        bg.imageFlip = static_cast<uint16_t>(flip);
                        bg.imageY = imageY;
                        bg.imageX = static_cast<uint16_t>(150 * 32);  // wraps horizontally
                        bg.frameY = frameY;
                        bg.imageYorig = imageY % 64;
                        BackgroundInputs in = stripInputs();
                        Recorder r;
                        Prism::S2DEX::drawScaledBackground(bg, in, r);
                        const RowSpan expected = visibleRows(bg, in);
                        SCOPED_TRACE(testing::Message() << "sw " << sw << " sh " << sh << " flip " << flip << " imageY "
                                                        << imageY << " frameY " << frameY);
                        int32_t row = expected.first;
                        for (const Rect& rect : r.rects) {
                            // Each strip must start where the one before ended, so both a gap and
                            // an overlap fail here.
                            ASSERT_EQ(rect.uly, row * 4);
                            // An empty strip would leave the row unchanged and slip through the
                            // check above.
                            ASSERT_GT(rect.lry, rect.uly);
                            row = rect.lry / 4;
                        }
                        // Catches strips that stop early or run past the end, which the checks
                        // inside the loop can't see.
                        EXPECT_EQ(row, expected.first + expected.count);
                        EXPECT_EQ(r.rectsWithoutLoad, 0);
                        checked++;
                    }
                }
            }
        }
    }
    EXPECT_EQ(checked, 6 * 3 * 2 * 3 * 3);
}

// ---------------------------------------------------------------------------------------
// Command sets

class S2dexCommandTest : public CommandTest {
protected:
    static constexpr uint32_t objAt = 0x3000;

    // An object texture record at objAt.
    void objectRecord(uint32_t type, uint32_t image, uint16_t tmem, uint16_t size, uint16_t line, uint16_t sid,
                      uint32_t flag, uint32_t mask) {
        words(objAt, {type, image});
        half(objAt + 8, static_cast<int16_t>(tmem));
        half(objAt + 10, static_cast<int16_t>(size));
        half(objAt + 12, static_cast<int16_t>(line));
        half(objAt + 14, static_cast<int16_t>(sid));
        words(objAt + 16, {flag, mask});
    }
    // The length field 0x17 is one less than the record's 24 bytes. Opcodes differ between the two
    // sets, so the one passed must belong to the set chosen with useS2DEX.
    void load(uint8_t opcode) { run({uint32_t(opcode) << 24 | 0x17, objAt}); }
    // The set of `kind`, ending its lists with its own end command.
    void useS2DEX(uint32_t kind) {
        use(kind);
        endOpcode = kind == Prism::GBIKindS2DEX ? 0xB8 : 0xDF;
    }
};

TEST_F(S2dexCommandTest, ABlockLoadIssuesItsBoundsAndMarksTheStatusWord) {
    useS2DEX(Prism::GBIKindS2DEX2);
    objectRecord(0x00001033, 0x40000, 0, 0x3FF, 0x100, 4, 0x5, 0xF);
    load(0x05);
    // The block load's bounds land in tile 7 (loadBlock(7, 0, 0, 0xFFC, 0x100)).
    const Prism::TileDescriptor& t = rdp().tiles[7];
    EXPECT_EQ(t.uls, 0);
    EXPECT_EQ(t.ult, 0);
    EXPECT_EQ(t.lrs, 0xFFC);
    EXPECT_EQ(t.lrt, 0x100);
    // The sid is a byte offset into the status words, so 4 selects word 1. Flag 0x5 under mask 0xF
    // is stored there.
    EXPECT_EQ(rsp().objStatus[1], 0x5u);
    EXPECT_EQ(rsp().objLoadByte, 0x81);
    EXPECT_EQ(rdp().tiles[7].siz, 2);
}

TEST_F(S2dexCommandTest, ATileLoadRoundsItsWidthDownToFourTexels) {
    useS2DEX(Prism::GBIKindS2DEX);
    objectRecord(0x00FC1034, 0x40000, 0x20, 0x24, 16, 0, 1, 1);  // width 0x25
    load(0xC1);
    // Size 0x24 stands for 37 texels. Rounded down to 36, at four 16-bit texels to a TMEM word,
    // that makes a line of 9.
    EXPECT_EQ(rdp().tiles[7].line, 0x24 / 4);
    EXPECT_EQ(rdp().tiles[7].tmem, 0x20);
    ASSERT_EQ(workload.loadOperations.size(), 1u);
    EXPECT_EQ(workload.loadOperations[0].type, 0);
    EXPECT_EQ(workload.loadOperations[0].lrt, 16);
}

TEST_F(S2dexCommandTest, LoadsThatAreDoneOrNameNoStatusWordLoadNothing) {
    struct Case {
        const char* name;
        uint16_t sid;
        // Sid 8 selects word 2. Its 0xA5 under mask 0x0F is 5, equal to the flag, so the texture
        // counts as loaded even though the higher bits differ. Sids 16 and 0xFFFC lie past the
        // four status words.
        uint32_t status;
    } cases[] = {{"already loaded", 8, 0xA5}, {"sid 16", 16, 0}, {"sid 0xFFFC", 0xFFFC, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.reset();
        useS2DEX(Prism::GBIKindS2DEX);
        rsp().objStatus[2] = c.status;
        // Starts from the value a task begins with, so a load that did go through would show up as
        // 0x81.
        rsp().objLoadByte = 0x80;
        objectRecord(0x00001033, 0x40000, 0, 0x3F, 8, c.sid, 0x05, 0x0F);
        load(0xC2);
        EXPECT_TRUE(workload.loadOperations.empty());
        EXPECT_EQ(rsp().objLoadByte, 0x80);
        EXPECT_EQ(rsp().objStatus[2], c.status);
    }
}

TEST_F(S2dexCommandTest, MoveWordIndexEightAndAnUnpairedRectangleChangeNothing) {
    useS2DEX(Prism::GBIKindS2DEX2);
    sceneWithVertices(0);
    const uint32_t segmentBefore = rsp().segments[3];
    // Move word index 8 (fog) is ignored; index 6 (segment 3) still works after it.
    const float fogBefore = rsp().fog.mul;
    // The rectangle comes without the two commands that carry its texture coordinates, so it must
    // be dropped. The segment write after it shows that the walk resumes at the very next command.
    // Offset 0x0C is segment 3, at four bytes a segment.
    run({0xDB080000, 0x12345678, 0xE4000000 | (40 << 12) | 40, 0, 0xDB06000C, 0x00030000});
    EXPECT_EQ(rsp().fog.mul, fogBefore);
    EXPECT_NE(rsp().segments[3], segmentBefore);
    EXPECT_EQ(rsp().segments[3], 0x00030000u);
    EXPECT_EQ(workload.drawCallCount, 0u);
}

TEST_F(S2dexCommandTest, TaskStartOfS2DEX2ClearsTheObjectArea) {
    useS2DEX(Prism::GBIKindS2DEX2);
    rsp().objStatus[3] = 7;
    rsp().objLoadByte = 0x81;
    rsp().objRenderMode = 8;
    gbi.resetFromTask(state.get());
    EXPECT_EQ(rsp().objStatus[3], 0u);
    // The load byte rests at 0x80, not at zero, unlike the status words and the render mode.
    EXPECT_EQ(rsp().objLoadByte, 0x80);
    EXPECT_EQ(rsp().objRenderMode, 0u);
}

TEST_F(S2dexCommandTest, HostileRecordsReadNothingOutsideMemory) {
    const uint32_t end = memorySize;
    struct Case {
        const char* name;
        uint16_t imageW, imageH, word28, word30;
        uint32_t imagePtr;
        uint8_t fmt, siz;
        // Applies to the copy command. False means that the output is not checked for that record,
        // not that something has to be drawn.
        bool drawsNothing;
    } cases[] = {
        {"tmemH 0", 320 * 4, 240 * 4, 0, 0, 0x20000, 0, 2, true},
        {"tmemH 1 CI", 320 * 4, 240 * 4, 0, 1, 0x20000, 2, 1, true},
        {"imageW 0xFFFC", 0xFFFC, 240 * 4, 1024, 1024, 0x20000, 0, 2, false},
        {"imageH 0", 320 * 4, 0, 1024, 1024, 0x20000, 0, 2, true},
        {"scale 0xFFFF", 320 * 4, 240 * 4, 0xFFFF, 0xFFFF, 0x20000, 0, 2, false},
        {"image at the end", 320 * 4, 240 * 4, 1024, 1024, end - 8, 0, 3, false},
    };
    for (uint32_t kind : {Prism::GBIKindS2DEX, Prism::GBIKindS2DEX2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " kind " << kind);
            // Clears the previous record's work, so the empty checks after the copy see this
            // record alone.
            workload.reset();
            useS2DEX(kind);
            buildScene();
            // The halfwords and bytes below follow the background record's layout, with the image
            // pointer at offset 16 and the two mode-dependent words at 28 and 30. The same record
            // feeds both commands.
            const uint32_t bgAt = 0x3400;
            half(bgAt + 2, static_cast<int16_t>(c.imageW));
            half(bgAt + 6, static_cast<int16_t>(320 * 4));
            half(bgAt + 10, static_cast<int16_t>(c.imageH));
            half(bgAt + 14, static_cast<int16_t>(240 * 4));
            words(bgAt + 16, {c.imagePtr});
            byte(bgAt + 22, c.fmt);
            byte(bgAt + 23, c.siz);
            half(bgAt + 28, static_cast<int16_t>(c.word28));
            half(bgAt + 30, static_cast<int16_t>(c.word30));
            const uint8_t scaled = kind == Prism::GBIKindS2DEX ? 0x01 : 0x09;
            const uint8_t copy = kind == Prism::GBIKindS2DEX ? 0x02 : 0x0A;
            // The copy first: the faulty rows-per-strip records draw nothing.
            run({uint32_t(copy) << 24, bgAt, uint32_t(copy) << 24, end - 4 /* record past the end */});
            // A bad record must cost its own drawing and nothing more, so the walk has to reach
            // the end of the list. The second command's record has 4 bytes of memory left, while
            // its fields run past offset 30.
            EXPECT_FALSE(state->walkStopped);
            if (c.drawsNothing) {
                EXPECT_TRUE(workload.loadOperations.empty());
                EXPECT_EQ(workload.drawCallCount, 0u);
            }
            // The scaled command reads word28 and word30 as scales, so records that stop the copy
            // may draw here. That is why the empty checks come before this run and are not
            // repeated after it.
            run({uint32_t(scaled) << 24, bgAt, uint32_t(scaled) << 24, end - 4});
            EXPECT_FALSE(state->walkStopped);
        }
    }
}

}  // namespace
}  // namespace gbitest
