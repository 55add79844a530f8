// The texture tiles a draw call snapshots, the raster flags worked out at submission, and
// the material pass with registered presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "config/user_configuration.h"
#include "framebuffers/framebuffer_manager.h"
#include "gbi/draw_call_finalize.h"
#include "gbi/draw_call_tiles.h"
#include "renderer/gbi/rsp_fixture.h"

namespace gbitest {
namespace {

using Prism::DrawCall;
using Prism::TileDescriptor;

// Combine words: one cycle (second-cycle fields) colour = texel 0; the same reading texel 1
// in its first cycle for two-cycle draws.
constexpr uint64_t combineTexel0 = 1;  // second-cycle colour c = texel 0
// Colour c of the first cycle starts at bit 15 and of the second at bit 0, so 2 << 15 picks texel
// 1 in one field and leaves the other fields zero.
constexpr uint64_t combineTexel1FirstCycle = uint64_t{2} << 15;  // first-cycle colour c = texel 1
constexpr uint64_t oneCycle = 0;
// The cycle type is the two-bit field at bits 52-53. The tests below also write 2 there for copy
// mode and 3 for fill mode.
constexpr uint64_t twoCycle = uint64_t{1} << 52;
constexpr uint64_t textureLOD = uint64_t{1} << 48;

// Corners are in quarter texels and inclusive, so 31 * 4 gives (124 + 4) / 4 = 32 texels on each
// axis. Mode 2 on both axes is clamp, which makes the corners decide the size. A test changes
// single fields of the result to reach its case.
TileDescriptor tile(uint16_t line, uint8_t siz = 2, uint8_t fmt = 0) {
    TileDescriptor t;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.cms = 2;
    t.cmt = 2;
    t.lrs = 31 * 4;
    t.lrt = 31 * 4;
    return t;
}

// Runs the tile setup alone: a test writes the RDP tiles, then setUpDraw copies them into the
// workload's two parallel lists, drawCallTiles for the CPU side and rdpTiles for the GPU side.
class TileSetupTest : public RspTest {
protected:
    // Tiles must be written to rdp() before this call, because the setup reads them as they are at
    // that moment. It appends to the workload's lists and does not clear them, so a test that
    // counts entries resets the workload between cases.
    void setUpDraw(uint64_t combine, uint64_t otherMode, uint8_t textureTile = 0, uint8_t levels = 1) {
        state->drawCall.combine = combine;
        state->drawCall.otherMode = otherMode;
        state->drawCall.textureTile = textureTile;
        state->drawCall.textureLevels = levels;
        state->drawCall.textureOn = 1;
        state->setupDrawCallTiles();
    }
};

TEST_F(TileSetupTest, ALineZeroTileStaysInTheListButIsNeverValidated) {
    rdp().tiles[0] = tile(8);
    rdp().tiles[1] = tile(0);
    rdp().tiles[1].uls = 40;  // clamp with left > right: a message if it were checked
    rdp().tiles[1].lrs = 4;
    // Reading texel 1 makes the draw take two tiles, textureTile and the one after it, so tile 1
    // is included even though it has no line.
    setUpDraw(combineTexel1FirstCycle, twoCycle);
    ASSERT_EQ(workload.drawCallTiles.size(), 2u);
    ASSERT_EQ(workload.rdpTiles.size(), 2u);
    EXPECT_EQ(state->drawCall.tileCount, 2u);
    EXPECT_EQ(workload.drawCallTiles[0].valid, 1);
    EXPECT_EQ(workload.drawCallTiles[1].valid, 0);
    // The faulty clamp of tile 1 (left 40, right 4) gives no message here, which shows that
    // validation skips entries whose valid is 0.
    Prism::validateDrawCallTiles(workload, true);
    EXPECT_TRUE(workload.messages.empty());

    // The same clamp fault on a valid tile is reported.
    rdp().tiles[1].line = 8;
    // The workload was not reset, so this draw appends entries 2 and 3 after the two of the first
    // draw.
    setUpDraw(combineTexel1FirstCycle, twoCycle);
    Prism::validateDrawCallTiles(workload, true);
    ASSERT_EQ(workload.messages.size(), 1u);
    // The index counts through the whole list: two entries of the first draw, then tile 0 as entry
    // 2 and the faulty tile 1 as entry 3. The first draw's entry 1 holds the same fault and still
    // stays silent.
    EXPECT_EQ(workload.messages[0].index, 3u);
    EXPECT_EQ(workload.messages[0].kind, 1u);
}

TEST_F(TileSetupTest, TheTMEMLimitIsHalvedFor32BitRGBAAndPalettes) {
    // 2049 is one over half of the 4096 bytes of TMEM. It is too much for 32-bit RGBA but fits a
    // 16-bit tile, and exactly 2048 still fits, so the limit itself is allowed.
    EXPECT_TRUE(Prism::tileExceedsTMEM(tile(8, 3, 0), 2049, 0));
    EXPECT_FALSE(Prism::tileExceedsTMEM(tile(8, 2, 0), 2049, 0));
    EXPECT_TRUE(Prism::tileExceedsTMEM(tile(8, 1, 2), 2049, 0x8000));
    EXPECT_FALSE(Prism::tileExceedsTMEM(tile(8, 3, 0), 2048, 0));

    // Each pair of rows sits on both sides of a limit. For 32-bit texels 1024 fit and 1025 do not;
    // for 16-bit texels 2048 fit (2048 x 2 = 4096 bytes) and 2049 do not. The 16-bit row with 1025
    // texels shows that the lower limit belongs to the 32-bit size alone.
    struct Case {
        uint8_t siz;
        uint16_t lrs;  // clamp width (lrs + 4) / 4 texels, one row
        bool exceeds;
    } cases[] = {{3, 1023 * 4, false}, {3, 1024 * 4, true}, {2, 1024 * 4, false}, {2, 2047 * 4, false}, {2, 2048 * 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "siz " << int(c.siz) << " lrs " << c.lrs);
        // Without the reset the lists would grow with each case, and entry 0 would still be the
        // tile of the first one.
        workload.reset();
        TileDescriptor t = tile(8, c.siz);
        t.lrs = c.lrs;
        // A bottom edge of 0 leaves (0 + 4) / 4 = 1 row, so the width alone decides whether the
        // tile fits.
        t.lrt = 0;
        rdp().tiles[0] = t;
        setUpDraw(combineTexel0, oneCycle);
        ASSERT_EQ(workload.drawCallTiles.size(), 1u);
        EXPECT_EQ(workload.drawCallTiles[0].exceedsTMEM, c.exceeds ? 1 : 0);
    }
}

// Covers how a tile picks its texture: the hash of the GPU copy when its TMEM range has a region
// and copying is on, otherwise the tile's own hash. Separately, a range that overlaps a pending
// pair must mark that pair for a flush.
TEST_F(TileSetupTest, TilesLoadedFromAFramebufferSampleItsGPUCopy) {
    // TMEM words 0-511 were loaded from a 16-bit framebuffer region of 32 x 32 pixels, copied on
    // the GPU as tile copy 77; a second range was loaded from memory a pending pair draws into.
    struct Case {
        const char* what;
        bool region, overlaps, copyWithGPU;
        uint8_t fromFramebuffer;
        // 77 is the id of the tile copy and 0x55 the tile's own hash, so this value tells which of
        // the two sources the setup chose.
        uint64_t textureHash;
        bool pairNeedsFlush;
    };
    const Case cases[] = {
        {"copied region", true, false, true, 1, 77, false},
        {"copies on the GPU switched off", true, false, false, 0, 0x55, false},
        {"drawn this frame, no copy", false, true, true, 0, 0x55, true},
        {"plain memory", false, false, true, 0, 0x55, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        workload.reset();
        // Gives the workload the framebuffer pair at index 0, whose needsFlush is read at the end
        // of the case.
        workload.addEntry(0x200000, 0, 2, 320, 0x300000);
        Prism::EmulatorConfiguration config;
        config.framebuffer.copyWithGPU = c.copyWithGPU;
        state->ext.emulatorConfig = &config;
        Prism::FramebufferManager& manager = state->framebufferManager;
        // Ranges belong to the framebuffer manager and are not part of the workload, so they are
        // cleared on their own; otherwise a case could find the range of the one before it.
        manager.tmemRanges.clear();
        manager.markTMEMFromFramebuffer(0x100000, 0, 512, 511, false, c.overlaps, nullptr);
        // The copy is put in by hand: a range counts as copied once it carries a copy id and a
        // region. Without this step it is only known to come from a framebuffer, which is the
        // state the other rows need.
        if (c.region) {
            manager.tmemRanges.back().tileCopyId = 77;
            manager.tmemRanges.back().region = {0x100000, 2, 0, 0, 0, 32, 32, 32, 0};
        }
        rdp().tiles[0] = tile(8, 2);
        // Fixes the tile's hash to a known value, so the rows without a copy can check that
        // exactly this one is kept.
        rdp().tileHashOverride[0] = 0x55;
        setUpDraw(combineTexel0, oneCycle);
        ASSERT_EQ(workload.drawCallTiles.size(), 1u);
        const Prism::DrawCallTile& t = workload.drawCallTiles[0];
        EXPECT_EQ(t.fromFramebuffer, c.fromFramebuffer);
        // With a copy in use its id takes the place of the hash. The second row has the same
        // region with copying off and must fall back to 0x55.
        EXPECT_EQ(t.textureHash, c.textureHash);
        // The tile's flag and the pair's flag are set together: the tile records that it needs the
        // flush, the pair is the one that must be flushed before the tile's data can be used.
        EXPECT_EQ(t.framebufferNeedsFlush, c.overlaps ? 1 : 0);
        EXPECT_EQ(workload.fbPairs[0].needsFlush, c.pairNeedsFlush ? 1 : 0);
        if (c.fromFramebuffer) {
            EXPECT_EQ(t.framebufferSiz, 2);
            EXPECT_GT(t.framebufferWidth, 0);
            EXPECT_GT(t.framebufferHeight, 0);
            EXPECT_EQ(workload.rdpTiles[0].nativeSampler, 0u) << "the copy is sampled in the shader";
        }
        // The configuration is a local of the loop body, so the state must let go of the pointer
        // before the body ends.
        state->ext.emulatorConfig = nullptr;
    }
}

// A native sampler wraps or clamps at the edge of the whole texture, so it can stand for the tile
// only if the clamp region and the mask give the same width. Sampler 0 means that the shader does
// the addressing.
TEST_F(TileSetupTest, NativeSamplingNeedsAClampRegionAsWideAsTheMask) {
    struct Case {
        uint16_t lrs;
        // For the full region the value is 1 + 3 x 2 + 0 = 7, where the 2 and the 0 equal the
        // tile's cms and cmt. The leading 1 keeps a real sampler apart from 0.
        uint32_t sampler;
    } cases[] = {{8, 0}, {60, 1 + 3 * 2 + 0}};  // 3 texels under mask 4; 16 texels
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lrs);
        workload.reset();
        TileDescriptor t = tile(8);
        // A mask of 4 means 2^4 = 16 texels. A right edge of 8 gives (8 + 4) / 4 = 3 texels,
        // narrower than the mask, while 60 gives (60 + 4) / 4 = 16 and matches it.
        t.masks = 4;
        t.lrs = c.lrs;
        t.cmt = 0;
        t.maskt = 4;
        rdp().tiles[0] = t;
        setUpDraw(combineTexel0, oneCycle);
        ASSERT_EQ(workload.rdpTiles.size(), 1u);
        EXPECT_EQ(workload.rdpTiles[0].nativeSampler, c.sampler);
        EXPECT_EQ(workload.drawCallTiles[0].sampledWidth, c.lrs == 8 ? 3 : 16);
    }
}

TEST_F(TileSetupTest, TextureLODSnapshotsEveryLevelWrappingAfterTileSeven) {
    for (uint8_t i = 0; i < 8; i++) {
        rdp().tiles[i] = tile(8);
        // A different TMEM address in each tile serves as its label, so the check below can tell
        // which tile an entry was copied from.
        rdp().tiles[i].tmem = static_cast<uint16_t>(i * 64);
    }
    // With the LOD bit set the number of tiles comes from the level count of 8, not from the
    // texels the combine names.
    setUpDraw(combineTexel0, twoCycle | textureLOD, 3, 8);
    ASSERT_EQ(workload.drawCallTiles.size(), 8u);
    // Starting at tile 3 the order is 3, 4, 5, 6, 7, 0, 1, 2. Entry 5, for example, is tile (3 +
    // 5) & 7 = 0 and so has address 0.
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(workload.drawCallTiles[i].tile.tmem, ((3 + i) & 7) * 64) << i;
}

// The answer depends on the cycle type before the combine words. Copy mode bypasses the combiner
// and takes texel 0 even with a combine of 0, fill mode takes no texel, and one-cycle mode looks
// only at the second-cycle fields. In the second of two cycles the texels change places, so a
// selector for texel 0 there means texel 1.
TEST(CombinerTexels, WhichTexelsACombineReads) {
    struct Case {
        const char* name;
        uint64_t combine, otherMode;
        uint32_t texel;
        bool strict, used;
    } cases[] = {
        {"copy mode reads texel 0", 0, uint64_t{2} << 52, 0, false, true},
        {"copy mode never texel 1", 0, uint64_t{2} << 52, 1, false, false},
        {"fill mode reads nothing", combineTexel0, uint64_t{3} << 52, 0, false, false},
        {"one cycle c texel 0", combineTexel0, oneCycle, 0, false, true},
        {"one cycle never texel 1", combineTexel0, oneCycle, 1, false, false},
        {"two cycle first cycle texel 1", combineTexel1FirstCycle, twoCycle, 1, false, true},
        {"two cycle second cycle texel 0 counts as texel 1", combineTexel0, twoCycle, 1, false, true},
        {"shade only reads nothing", (uint64_t{4} << 15) | 4, twoCycle, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Prism::combinerUsesTexel(c.combine, c.otherMode, c.texel, c.strict), c.used);
    }
}

// ---------------------------------------------------------------------------------------
// Flags

constexpr uint64_t forceBlend = 1u << 14;
// Blender fields of other mode L, cycle 0 then cycle 1: P, A, M, B.
constexpr uint64_t blend(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1,
                         uint32_t b1) {
    // Each selector takes two bits, so arguments must stay in 0-3 or they spill into a
    // neighbouring field. The two cycles interleave: a selector of cycle 1 sits just below the
    // same one of cycle 0, for example P at bits 30-31 and 28-29.
    return uint64_t{(p0 << 30) | (a0 << 26) | (m0 << 22) | (b0 << 18) | (p1 << 28) | (a1 << 24) | (m1 << 20) |
                    (b1 << 16)};
}
// Pixel colour times pixel alpha plus memory colour times one minus that alpha, in both cycles.
// Only the two M selectors are set, at bits 22 and 20, which gives 0x00500000.
constexpr uint64_t standardBlend = blend(0, 0, 1, 0, 0, 0, 1, 0);

// The class is two bits of the flag word: 0x20 for the standard blend in both cycles, 0x40 when
// the second cycle blends by shade alpha, 0 otherwise. A message is raised only for forced blends
// that read memory alpha (B = 1); reading it without FORCE_BL stays quiet.
TEST(DrawFlags, BlenderClassesAndTheirMessage) {
    struct Case {
        const char* name;
        uint64_t otherMode;
        uint32_t value;
        bool message;
    } cases[] = {
        {"two cycles, forced, standard in both", twoCycle | forceBlend | standardBlend, 0x20, false},
        {"two cycles without FORCE_BL counts as one", twoCycle | standardBlend, 0, false},
        {"one cycle without FORCE_BL never reports", blend(0, 2, 1, 1, 0, 2, 1, 1), 0, false},
        {"one cycle reading memory alpha reports", forceBlend | blend(0, 2, 1, 1, 0, 2, 1, 1), 0, true},
        {"two cycles, shade alpha in the second", twoCycle | forceBlend | blend(0, 0, 1, 0, 0, 2, 1, 0), 0x40, false},
        {"two cycles, fog over memory alpha", twoCycle | forceBlend | blend(0, 0, 1, 0, 3, 2, 1, 1), 0, true},
        {"two cycles, no memory read", twoCycle | forceBlend, 0, false},
        {"copy mode", (uint64_t{2} << 52) | forceBlend | standardBlend, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that a message from an earlier row cannot carry over.
        bool message = false;
        EXPECT_EQ(Prism::blenderClassification(c.otherMode, message), c.value);
        EXPECT_EQ(message, c.message);
        DrawCall call;
        call.otherMode = c.otherMode;
        // The class must also arrive through computeDrawFlags in bits 5-6, and with it the
        // message. The draw has no tiles, so both lists may be null with a count of 0.
        const Prism::DrawFlagResult r = Prism::computeDrawFlags(call, nullptr, nullptr, 0, {});
        EXPECT_EQ(r.flags & 0x60u, c.value);
        EXPECT_EQ(r.blenderMessage, c.message);
    }
}

// With three-point filtering off the rows are linear even for texture filter 0. With it on, mode 2
// forces linear, mode 1 follows the draw's own filter (0x2000 linear, 0 not), and modes 0 and 3
// leave the flag clear although the filter is 0x2000.
TEST(DrawFlags, LinearFilteringFollowsTheExtendedFilterModeAndThreePoint) {
    struct Case {
        uint32_t mode;           // extendedFlags bits 1-2
        uint32_t textureFilter;  // other mode H bits 12-13
        bool threePoint;
        bool linear;
    } cases[] = {
        {2, 0, true, true},       {1, 0x2000, true, true}, {1, 0, true, false}, {1, 0, false, true},
        {0, 0x2000, true, false}, {0, 0, false, true},     {3, 0x2000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " filter " << c.textureFilter << " 3pt " << c.threePoint);
        DrawCall call;
        // The mode starts at bit 1 because bit 0 of the same word is the request to upscale a
        // rectangle.
        call.extendedFlags = c.mode << 1;
        // The H word is the upper half of other mode, so its bit 13 becomes bit 45 of the 64-bit
        // value.
        call.otherMode = uint64_t{c.textureFilter} << 32;
        Prism::DrawFlagInputs in;
        in.threePointFiltering = c.threePoint;
        EXPECT_EQ((Prism::computeDrawFlags(call, nullptr, nullptr, 0, in).flags & Prism::DrawFlagLinearFiltering) != 0,
                  c.linear);
    }
}

// A step of 1024 is one texel per pixel, and 0xFC00 is -1024 as a signed 16-bit value: a mirrored
// rectangle that is still unscaled. A step of 512 covers half a texel per pixel, so the image is
// drawn at twice its size and ScaledOnly upscales it. Bit 0 of extendedFlags asks for upscaling in
// the other modes too, and projection type 1 is upscaled whatever the mode.
TEST(DrawFlags, RectanglesUpscaleWhenScaledOrAsked) {
    using Up = Prism::UserConfiguration::Upscale2D;
    struct Case {
        uint32_t projectionType;
        Up mode;
        uint16_t stepS, stepT;
        uint32_t extendedFlags;
        bool upscaled;
    } cases[] = {
        {3, Up::ScaledOnly, 1024, 0xFC00, 0, false}, {3, Up::ScaledOnly, 1024, 0xFC00, 1, true},
        {3, Up::ScaledOnly, 512, 1024, 0, true},     {3, Up::Original, 512, 1024, 0, false},
        {3, Up::Original, 512, 1024, 1, true},       {3, Up::All, 1024, 1024, 0, true},
        {1, Up::Original, 1024, 1024, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.projectionType << " mode " << int(c.mode) << " steps "
                                        << c.stepS << "/" << c.stepT << " flags " << c.extendedFlags);
        DrawCall call;
        call.rectStepS = c.stepS;
        call.rectStepT = c.stepT;
        call.extendedFlags = c.extendedFlags;
        Prism::DrawFlagInputs in;
        in.projectionType = c.projectionType;
        in.upscale2D = c.mode;
        const uint32_t flags = Prism::computeDrawFlags(call, nullptr, nullptr, 0, in).flags;
        EXPECT_EQ((flags & Prism::DrawFlagUpscale) != 0, c.upscaled);
        EXPECT_EQ((flags & Prism::DrawFlagRectangle) != 0, c.projectionType == 3);
    }
}

// When the tiles of a draw agree in everything the sampler depends on, their addressing modes and
// samplers are packed into the flags. Otherwise the flags only say that the tiles are dynamic.
TEST(DrawFlags, LevelsThatDifferOnlyInPaletteShareOneSampler) {
    Prism::RDPTile gpu[2] = {};
    Prism::DrawCallTile tiles[2] = {};
    gpu[0].cms = 1;
    gpu[0].cmt = 2;
    gpu[0].nativeSampler = 5;
    gpu[0].siz = 1;
    gpu[0].fmt = 2;
    gpu[1] = gpu[0];
    // The palette is the one difference at this point, and it must not make the tiles dynamic.
    gpu[1].palette = 3;
    DrawCall call;
    call.otherMode = twoCycle | textureLOD;
    const uint32_t same = Prism::computeDrawFlags(call, tiles, gpu, 2, {}).flags;
    EXPECT_EQ(same & Prism::DrawFlagDynamicTiles, 0u);
    // Each slot has four bits, cms in the low two and cmt in the high two: 1 + (2 << 2) = 9, and
    // with both slots 0x99. The samplers follow the same pattern from bit 19 on with four bits
    // each, so sampler 5 twice is 0x55.
    EXPECT_EQ((same >> 9) & 0xFFu, 0x99u);   // cms 1, cmt 2 in both slots
    EXPECT_EQ((same >> 19) & 0xFFu, 0x55u);  // sampler 5 in both slots

    // A different format does count as a difference. The packed modes and samplers must then be
    // zero, since one set of values cannot describe both tiles.
    gpu[1].fmt = 0;
    const uint32_t differ = Prism::computeDrawFlags(call, tiles, gpu, 2, {}).flags;
    EXPECT_NE(differ & Prism::DrawFlagDynamicTiles, 0u);
    EXPECT_EQ(differ & ((0xFFu << 9) | (0xFFu << 19)), 0u);

    // Only the second tile is too large, so the flag has to be gathered from the whole list and
    // not from the first tile alone.
    tiles[1].exceedsTMEM = 1;
    EXPECT_NE(Prism::computeDrawFlags(call, tiles, gpu, 2, {}).flags & Prism::DrawFlagExceedsTMEM, 0u);
}

// ---------------------------------------------------------------------------------------
// Finalization of a frame

class FinalizeTest : public RspTest {
protected:
    // The pair added here is the one that addDraw and lastProjection work on, so both need this
    // setup to have run.
    void SetUp() override {
        RspTest::SetUp();
        workload.addEntry(0x100000, 0, 2, 320, 0x80000);
    }
    // A draw call in a projection of `type`.
    DrawCall& addDraw(uint32_t type, uint64_t otherMode, uint32_t triangles = 1) {
        Prism::FramebufferPair& p = workload.fbPairs[workload.currentIndex()];
        // Draws of one type in a row share a projection and a change of type opens a new one, so
        // the order of the draws is kept across projections.
        if (p.projectionCount == 0 || p.projections[p.projectionCount - 1].type != type) p.addProjection(0, type);
        DrawCall call;
        call.otherMode = otherMode;
        call.triangleCount = triangles;
        p.addDrawCall(call);
        Prism::Projection& projection = p.projections[p.projectionCount - 1];
        // Refers to the stored draw call and not to the local one, so a test can still set further
        // fields on it before it runs a finalize pass.
        return projection.drawCalls[projection.drawCallCount - 1];
    }
    // Needs at least one earlier addDraw; with no projection the index would fall before the first
    // one.
    Prism::Projection& lastProjection() {
        Prism::FramebufferPair& p = workload.fbPairs[workload.currentIndex()];
        return p.projections[p.projectionCount - 1];
    }
};

TEST_F(FinalizeTest, EveryDrawButFillsReachesTheShaderCache) {
    std::vector<Prism::ShaderDescription> submitted;
    // Keeps a copy of each description handed to the shader cache, in order, so that what was
    // submitted can be compared with what the workload holds.
    state->shaderSubmission = [&submitted](const Prism::ShaderDescription& d) { submitted.push_back(d); };
    addDraw(1, twoCycle | forceBlend | standardBlend, 2).combine = 0x1122334455667788ull;
    addDraw(3, uint64_t{3} << 52);  // fill
    addDraw(3, oneCycle);
    state->finalizeDrawCalls();
    ASSERT_EQ(submitted.size(), 2u);
    // The 64-bit combine is split into two words: the low half 0x55667788 goes to ccL and the high
    // half 0x11223344 to ccH.
    EXPECT_EQ(submitted[0].ccL, 0x55667788u);
    EXPECT_EQ(submitted[0].ccH, 0x11223344u);
    EXPECT_EQ(submitted[0].flags & 0x60u, 0x20u);
    // The second submission is the third draw, because the fill between them was left out.
    EXPECT_NE(submitted[1].flags & Prism::DrawFlagRectangle, 0u);
    // The fill still has a description and parameters of its own. These lists are indexed by draw,
    // so leaving it out would shift the entries of the draws after it.
    ASSERT_EQ(workload.shaderDescriptions.size(), 3u);
    EXPECT_EQ(workload.rdpParams.size(), 3u);
    EXPECT_EQ(workload.shaderDescriptions[0].hash(), submitted[0].hash());
}

// The pass works a run of draws' state flags out once; every draw must still get what
// computeDrawFlags gives it alone. Each row changes one input from the row before and with it
// the flags, so a draw that kept its predecessor's flags shows.
TEST_F(FinalizeTest, EachDrawGetsTheFlagsOfItsOwnStateAndTiles) {
    Prism::DrawCallTile plain;
    Prism::DrawCallTile large;
    large.exceedsTMEM = 1;
    Prism::RDPTile wrapped{};
    Prism::RDPTile clamped{};
    clamped.cms = 2;
    clamped.nativeSampler = 3;
    // The two lists run in parallel: index 0 is the plain, wrapping tile and index 1 the
    // oversized, clamped one. A row's tile value picks the same index in both.
    workload.drawCallTiles = {plain, large};
    workload.rdpTiles = {wrapped, clamped};
    const uint64_t blended = twoCycle | forceBlend | standardBlend;
    const struct Row {
        const char* change;
        uint32_t type;
        uint64_t otherMode, combine;
        uint32_t extendedFlags;
        uint16_t stepS, stepT;
        uint8_t noNearClipping;
        uint32_t geometryMode, cullMask, smoothMask;
        uint32_t tile;  // 2: none
    } rows[] = {
        {"first", 1, blended, combineTexel0, 0, 1024, 1024, 0, 4, 0, 0, 0},
        {"tile", 1, blended, combineTexel0, 0, 1024, 1024, 0, 4, 0, 0, 1},
        {"other mode", 1, oneCycle | forceBlend | standardBlend, combineTexel0, 0, 1024, 1024, 0, 4, 0, 0, 1},
        {"combine", 1, oneCycle | forceBlend | standardBlend, 0, 0, 1024, 1024, 0, 4, 0, 0, 1},
        {"filter mode", 1, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 1024, 1024, 0, 4, 0, 0, 1},
        {"near clipping", 1, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 1024, 1024, 1, 4, 0, 0, 1},
        {"cull mask", 1, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 1024, 1024, 1, 4, 4, 0, 1},
        {"geometry mode", 1, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 1024, 1024, 1, 0, 4, 0, 1},
        {"smooth mask", 1, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 1024, 1024, 1, 4, 0, 4, 1},
        {"rectangles", 3, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 1024, 1024, 1, 4, 0, 4, 2},
        {"step S", 3, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 512, 1024, 1, 4, 0, 4, 2},
        {"step S back", 3, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 1024, 1024, 1, 4, 0, 4, 2},
        {"step T", 3, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 1024, 512, 1, 4, 0, 4, 2},
        {"step T back", 3, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 1024, 1024, 1, 4, 0, 4, 2},
        {"upscale asked", 3, oneCycle | forceBlend | standardBlend, 0, (2u << 1) | 1, 1024, 1024, 1, 4, 0, 4, 2},
        {"raw triangles", 4, oneCycle | forceBlend | standardBlend, 0, 2u << 1, 1024, 1024, 1, 4, 0, 4, 2},
    };
    for (const Row& r : rows) {
        DrawCall& call = addDraw(r.type, r.otherMode);
        call.combine = r.combine;
        call.extendedFlags = r.extendedFlags;
        call.rectStepS = r.stepS;
        call.rectStepT = r.stepT;
        call.noNearClipping = r.noNearClipping;
        call.geometryMode = r.geometryMode;
        call.cullMask = r.cullMask;
        call.smoothShadingMask = r.smoothMask;
        // A row without a tile gets a count of 0, and the index then has no meaning; 0 is only a
        // filler.
        call.tileIndex = r.tile == 2 ? 0 : r.tile;
        call.tileCount = r.tile == 2 ? 0 : 1;
    }
    state->finalizeDrawCalls();
    const Prism::FramebufferPair& pair = workload.fbPairs[workload.currentIndex()];
    // Runs on across the projections, because the workload's descriptions are one flat list. The
    // types 1, 3 and 4 make three projections with 9, 6 and 1 draws.
    size_t row = 0;
    uint32_t previous = 0;
    for (uint32_t j = 0; j < pair.projectionCount; j++) {
        Prism::DrawFlagInputs in;
        in.projectionType = pair.projections[j].type;
        for (uint32_t c = 0; c < pair.projections[j].drawCallCount; c++, row++) {
            ASSERT_LT(row, std::size(rows));
            SCOPED_TRACE(rows[row].change);
            const DrawCall& call = pair.projections[j].drawCalls[c];
            const uint32_t tiles = call.tileCount;
            // The reference result is worked out from the stored draw call by itself, with null
            // lists when it has no tiles, so nothing remembered from an earlier draw can enter it.
            const uint32_t expected = Prism::computeDrawFlags(call, tiles ? &workload.drawCallTiles[call.tileIndex] : nullptr,
                                                              tiles ? &workload.rdpTiles[call.tileIndex] : nullptr, tiles, in)
                                          .flags;
            EXPECT_EQ(call.shaderDescription.flags, expected);
            EXPECT_EQ(workload.shaderDescriptions[row].flags, expected);
            // Guards the test itself: if two neighbouring rows had equal flags, a draw that
            // wrongly kept the flags before it would go unnoticed.
            if (row > 0) {
                EXPECT_NE(expected, previous) << "the row leaves the flags as they were";
            }
            previous = expected;
        }
    }
    // Proves that the loops met each row, so a draw that was dropped or put elsewhere fails the
    // test.
    EXPECT_EQ(row, std::size(rows));
}

// Draws that go back and forth between a few states take a state met lately from the pass's
// memory; each must still get the flags computeDrawFlags gives it alone. The near states differ
// from one met earlier (not the draw before) in one field the flags read.
TEST_F(FinalizeTest, DrawsThatGoBackToAnEarlierStateGetItsFlags) {
    const uint64_t blended = twoCycle | forceBlend | standardBlend;
    // Each near state is one of the first three with a single field changed: nearA is a with
    // combine 0, nearB is b with geometry mode 4, and nearC is c with geometry mode 0. A lookup
    // that left out one of these fields would return the flags of the state it resembles.
    const struct State {
        uint64_t otherMode, combine;
        uint32_t geometryMode;
    } a{blended, combineTexel0, 4}, b{oneCycle, 0, 0}, c{oneCycle | forceBlend | standardBlend, combineTexel0, 4},
        nearA{blended, 0, 4},  // the combine of b
        nearB{oneCycle, 0, 4}, nearC{oneCycle | forceBlend | standardBlend, combineTexel0, 0};
    const struct Row {
        const char* name;
        State state;
    } rows[] = {
        {"a", a}, {"b", b}, {"a again", a}, {"c", c}, {"b again", b}, {"near a", nearA},
        {"a after near a", a}, {"near b", nearB}, {"c again", c}, {"b between", b}, {"near c", nearC}, {"b last", b},
        {"a last", a},
    };
    for (const Row& r : rows) {
        DrawCall& call = addDraw(1, r.state.otherMode);
        call.combine = r.state.combine;
        call.geometryMode = r.state.geometryMode;
        // With a cull mask of 4 the geometry mode bit 4 shows in the flags. Without it, states
        // that differ only in geometry mode could come out equal.
        call.cullMask = 4;
    }
    state->finalizeDrawCalls();
    const Prism::Projection& projection = lastProjection();
    ASSERT_EQ(projection.drawCallCount, std::size(rows));
    Prism::DrawFlagInputs in;
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(rows[i].name);
        const DrawCall& call = projection.drawCalls[i];
        const uint32_t expected = Prism::computeDrawFlags(call, nullptr, nullptr, 0, in).flags;
        EXPECT_EQ(call.shaderDescription.flags, expected);
        EXPECT_EQ(workload.shaderDescriptions[i].flags, expected);
        seen.push_back(expected);
    }
    // The states' flags all differ, so that a draw given another state's flags shows.
    std::sort(seen.begin(), seen.end());
    // std::unique removes only neighbouring duplicates, hence the sort. The 13 draws use six
    // states: a, b, c and the three near ones.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 6);
}

TEST_F(FinalizeTest, DecalDrawsGetBothDepthBiases) {
    // 0x30 sets depth compare and depth update, and 3 in bits 10-11 is the decal depth mode. Both
    // order and decal bias become 0.02, and the draw has no light of its own.
    addDraw(1, uint64_t{3} << 10 | 0x30);
    addDraw(1, 0);  // no depth compare or update: lit by itself, in no light group
    state->finalizeMaterials();
    ASSERT_EQ(workload.materials.size(), 2u);
    EXPECT_FLOAT_EQ(workload.materials[0].depthOrderBias, 0.02f);
    EXPECT_FLOAT_EQ(workload.materials[0].depthDecalBias, 0.02f);
    EXPECT_FLOAT_EQ(workload.materials[0].selfLight.x, 0.0f);
    EXPECT_FLOAT_EQ(workload.materials[1].depthOrderBias, 0.0f);
    EXPECT_FLOAT_EQ(workload.materials[1].selfLight.y, 1.0f);
    EXPECT_EQ(workload.materials[1].lightGroupMaskBits, 0u);
    EXPECT_FLOAT_EQ(workload.materials[1].specularExponent, 5.0f);
}

// The pass works the base material out once for a run of draws with the same enabled
// attributes and depth bits; every draw must still get what baseMaterial and its presets give it
// alone. Each row changes one bit from the row before: those the base reads change it, the others
// leave it. The preset matcher is a double that matches one draw, whose overrides must not reach
// the draws after it.
TEST_F(FinalizeTest, EachDrawGetsTheBaseMaterialOfItsOwnAttributesAndDepthBits) {
    // The value has no meaning as a combine here. It only marks the one draw that the matcher
    // should pick.
    constexpr uint64_t presetMark = 0x5A5A;
    constexpr uint64_t compare = 0x10, update = 0x20;
    constexpr uint64_t decal = uint64_t{3} << 10;
    const struct Row {
        const char* change;
        uint64_t otherMode;
        uint32_t attributes;
        bool preset;
        // With compare on, turning update off leaves the base as it was, but turning both off
        // changes it, and update alone changes it back from that. The decal rows show that both
        // bits of the depth mode are needed: either bit alone gives another base than 3 does.
        bool sameBase;  // the base material of the row before
    } rows[] = {
        {"first", compare | update, 0x40, false, false},
        {"bits the base does not read", compare | update | (1u << 6) | (uint64_t{1} << 52), 0x40, false, true},
        {"attributes", compare | update, 0x41, false, false},
        {"depth update off", compare, 0x41, false, true},
        {"depth compare off", 0, 0x41, false, false},
        {"depth update on", update, 0x41, false, false},
        {"decal", decal | update, 0x41, false, false},
        {"depth mode low bit alone", (uint64_t{1} << 10) | update, 0x41, false, false},
        {"decal again", decal | update, 0x41, false, false},
        {"depth mode high bit alone", (uint64_t{2} << 10) | update, 0x41, false, false},
        {"a preset's draw", (uint64_t{2} << 10) | update, 0x41, true, false},
        {"after the preset's draw", (uint64_t{2} << 10) | update, 0x41, false, false},
        {"attributes in a decal", decal | update, 0x43, false, false},
    };
    Prism::PresetMaterial preset;
    preset.description.specularExponent = 9.0f;  // bit 8
    preset.description.selfLight = {0.25f, 0.5f, 0.75f};  // bit 14
    // Only fields whose bit is set here are copied onto a material, so a value without its bit
    // would have no effect.
    preset.description.enabledAttributes = (1u << 8) | (1u << 14);
    state->presetLibrary.materials.push_back(preset);
    state->presetMatcher = [presetMark](const DrawCall& call, std::vector<uint32_t>& out) {
        // The matcher reports indices into presetLibrary.materials, and 0 is the preset pushed
        // just above.
        if (call.combine == presetMark) out.push_back(0);
    };
    // These two must agree with the true and 0.375f passed to baseMaterial below, or the expected
    // materials would differ from those of the pass.
    state->materialBaseEnabled = 1;
    state->materialBaseValue = 0.375f;
    std::vector<Prism::MaterialProperties> expected;
    for (const Row& r : rows) {
        DrawCall& call = addDraw(1, r.otherMode);
        call.material.enabledAttributes = r.attributes;
        if (r.preset) call.combine = presetMark;
        // The attributes have to be in the draw call before this, because the base is worked out
        // from them. A preset is laid over the finished base, in the same order as in the pass.
        expected.push_back(Prism::baseMaterial(call, true, 0.375f));
        if (r.preset) Prism::applyMaterialOverrides(expected.back(), preset.description);
    }
    state->finalizeMaterials();
    ASSERT_EQ(workload.materials.size(), std::size(rows));
    const Prism::Projection& projection = lastProjection();
    for (size_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(rows[i].change);
        // Comparing the bytes covers each field of the material without naming it, including
        // fields added later. The workload's list and the copy in the draw call must both match.
        EXPECT_EQ(std::memcmp(&workload.materials[i], &expected[i], sizeof(expected[i])), 0);
        EXPECT_EQ(std::memcmp(&projection.drawCalls[i].material, &expected[i], sizeof(expected[i])), 0);
        // Expected values next to the preset's draw contain its overrides on one side, so
        // comparing them would say nothing about the base alone. Those two pairs of rows are left
        // out.
        if (i > 0 && !rows[i - 1].preset && !rows[i].preset) {
            EXPECT_EQ(std::memcmp(&expected[i], &expected[i - 1], sizeof(expected[i])) == 0, rows[i].sameBase)
                << "the row does not change the base as it says";
        }
    }
}

TEST_F(FinalizeTest, APresetCopiesOnlyTheFieldsItEnables) {
    Prism::PresetMaterial preset;
    preset.description.reflectionFactor = 0.25f;    // bit 2
    preset.description.specularExponent = 9.0f;     // bit 8
    preset.description.depthDecalBias = 0.5f;       // bit 18
    preset.description.roughnessFactor = 0.7f;      // bit 4, not enabled
    preset.description.uvDetailScale = 3.0f;        // bit 1, not enabled
    // Bits 4 and 1 are left out on purpose, so the roughness and detail scale set above must not
    // reach the material.
    preset.description.enabledAttributes = (1u << 2) | (1u << 8) | (1u << 18) | (1u << 12);
    preset.interpolationEnabled = true;
    state->presetLibrary.materials.push_back(preset);
    state->presetMatcher = [](const DrawCall&, std::vector<uint32_t>& out) { out.push_back(0); };
    addDraw(1, 0x30).material.enabledAttributes = 0x40;
    state->finalizeMaterials();
    ASSERT_EQ(workload.materials.size(), 1u);
    const Prism::MaterialProperties& m = workload.materials[0];
    EXPECT_FLOAT_EQ(m.reflectionFactor, 0.25f);
    EXPECT_FLOAT_EQ(m.specularExponent, 9.0f);
    EXPECT_FLOAT_EQ(m.depthDecalBias, 0.5f);
    // 0 and 1 are the values of the base material, kept because the preset's 0.7 and 3 are not
    // enabled.
    EXPECT_FLOAT_EQ(m.roughnessFactor, 0.0f);
    EXPECT_FLOAT_EQ(m.uvDetailScale, 1.0f);
    // The bits of the preset say what to copy but are not copied themselves; the draw keeps its
    // own 0x40.
    EXPECT_EQ(m.enabledAttributes, 0x40u);
    // Interpolation is not a material field, so it goes from the preset to the draw call directly.
    EXPECT_EQ(lastProjection().drawCalls[0].interpolationEnabled, 1);
}

TEST_F(FinalizeTest, PresetLightsArePlacedAtTheDrawsWorldTranslation) {
    Prism::PresetLights lamp;
    Prism::PresetLightEntry on;
    on.enabled = true;
    on.description.position = {1.0f, 2.0f, 3.0f};
    on.description.attenuationRadius = 10.0f;
    on.description.diffuseColor = {1.0f, 1.0f, 1.0f};
    on.description.groupBits = 6;
    Prism::PresetLightEntry off = on;
    // A copy that differs only in being disabled; the count of one light below shows that it is
    // left out.
    off.enabled = false;
    lamp.lights["a"] = on;
    lamp.lights["b"] = off;
    state->lightsPresets["lamp"] = lamp;
    Prism::PresetMaterial preset;
    // The material refers to its lights by name, which must be a key of lightsPresets.
    preset.lightPresetName = "lamp";
    preset.lightScale = 2.0f;
    preset.lightPrimColorTint = 1.0f;
    state->presetLibrary.materials.push_back(preset);
    state->presetMatcher = [](const DrawCall&, std::vector<uint32_t>& out) { out.push_back(0); };
    Prism::float4x4 world = Prism::float4x4::identity();
    // The translation is in the fourth row of the matrix, so a change to the other matrix
    // convention would break this placement.
    world.m[3][0] = 100.0f;
    world.m[3][1] = 200.0f;
    world.m[3][2] = 300.0f;
    workload.worldTransforms = {Prism::float4x4::identity(), world};
    DrawCall& call = addDraw(1, 0x30);
    // Picks the second transform. The identity at index 0 would leave the light near the origin,
    // so a wrong index shows in the position.
    call.maxWorldMatrix = 1;
    call.primColor = {0.5f, 1.0f, 0.25f, 1.0f};
    state->finalizeMaterials();
    const Prism::Projection& projection = lastProjection();
    ASSERT_EQ(projection.sceneLightCount, 1u);
    const Prism::SceneLight& light = projection.sceneLights[0];
    // The preset's offset is scaled first and then moved by the translation: 1 x 2 + 100 = 102,
    // and likewise 204 and 306. The radius takes the same scale, 10 x 2 = 20.
    EXPECT_FLOAT_EQ(light.position.x, 102.0f);
    EXPECT_FLOAT_EQ(light.position.y, 204.0f);
    EXPECT_FLOAT_EQ(light.position.z, 306.0f);
    EXPECT_FLOAT_EQ(light.attenuationRadius, 20.0f);
    // At a full tint of 1 the factor is the primitive channel itself: (0.5 - 1) x 1 + 1 = 0.5 for
    // red and 0.25 for blue.
    EXPECT_FLOAT_EQ(light.diffuseColor.x, 0.5f);
    EXPECT_FLOAT_EQ(light.diffuseColor.z, 0.25f);
    EXPECT_EQ(light.groupBits, 6u);
}

// Each tint and attenuation of a placed light takes its own colour channel: a colour tint
// multiplies both light colours by (channel - 1) x amount + 1 per component, an alpha
// attenuation the radius by the same of the alpha. Primitive and environment colours differ
// in every channel, so a tint that read the other colour shows.
TEST_F(FinalizeTest, PresetLightsAreTintedAndAttenuatedByTheDrawsColours) {
    struct Tints {
        float primColor, primAlpha, envColor, envAlpha;
    };
    const struct {
        const char* name;
        Tints tints;
        // For half the environment tint, red is (0.25 - 1) x 0.5 + 1 = 0.625; the diffuse 1
        // becomes 0.625 and the specular 0.5 becomes 0.3125. With both tints the factors multiply:
        // 0.5 x 0.25 = 0.125.
        Prism::float3 diffuse, specular;
        // Starts from 10 x 2 = 20. Half the environment alpha gives (0.75 - 1) x 0.5 + 1 = 0.875
        // and so 17.5; with the full primitive alpha of 0.5 on top it is 8.75.
        float radius;
    } cases[] = {
        // Light: diffuse (1, 1, 1), specular (0.5, 1, 2), radius 10 x scale 2.
        // Primitive (0.5, 1, 0.25, 0.5), environment (0.25, 0.5, 1, 0.75).
        {"environment colour, full", {0, 0, 1, 0}, {0.25f, 0.5f, 1.0f}, {0.125f, 0.5f, 2.0f}, 20.0f},
        {"environment colour, half", {0, 0, 0.5f, 0}, {0.625f, 0.75f, 1.0f}, {0.3125f, 0.75f, 2.0f}, 20.0f},
        {"primitive alpha, full", {0, 1, 0, 0}, {1, 1, 1}, {0.5f, 1, 2}, 10.0f},
        {"environment alpha, half", {0, 0, 0, 0.5f}, {1, 1, 1}, {0.5f, 1, 2}, 17.5f},
        {"all four", {1, 1, 1, 0.5f}, {0.125f, 0.5f, 0.25f}, {0.0625f, 0.5f, 0.5f}, 8.75f},
    };
    Prism::PresetLights lamp;
    Prism::PresetLightEntry on;
    on.enabled = true;
    on.description.attenuationRadius = 10.0f;
    on.description.diffuseColor = {1.0f, 1.0f, 1.0f};
    on.description.specularColor = {0.5f, 1.0f, 2.0f};
    lamp.lights["a"] = on;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a new state and an empty workload for each case
        // Presets live in the state, so they have to be registered again after each SetUp.
        state->lightsPresets["lamp"] = lamp;
        Prism::PresetMaterial preset;
        preset.lightPresetName = "lamp";
        preset.lightScale = 2.0f;
        preset.lightPrimColorTint = c.tints.primColor;
        preset.lightPrimAlphaAttenuation = c.tints.primAlpha;
        preset.lightEnvColorTint = c.tints.envColor;
        preset.lightEnvAlphaAttenuation = c.tints.envAlpha;
        state->presetLibrary.materials.push_back(preset);
        state->presetMatcher = [](const DrawCall&, std::vector<uint32_t>& out) { out.push_back(0); };
        workload.worldTransforms = {Prism::float4x4::identity()};
        DrawCall& call = addDraw(1, 0x30);
        call.primColor = {0.5f, 1.0f, 0.25f, 0.5f};
        call.envColor = {0.25f, 0.5f, 1.0f, 0.75f};
        state->finalizeMaterials();
        ASSERT_EQ(lastProjection().sceneLightCount, 1u);
        const Prism::SceneLight& light = lastProjection().sceneLights[0];
        EXPECT_FLOAT_EQ(light.diffuseColor.x, c.diffuse.x);
        EXPECT_FLOAT_EQ(light.diffuseColor.y, c.diffuse.y);
        EXPECT_FLOAT_EQ(light.diffuseColor.z, c.diffuse.z);
        EXPECT_FLOAT_EQ(light.specularColor.x, c.specular.x);
        EXPECT_FLOAT_EQ(light.specularColor.y, c.specular.y);
        EXPECT_FLOAT_EQ(light.specularColor.z, c.specular.z);
        EXPECT_FLOAT_EQ(light.attenuationRadius, c.radius);
    }
}

TEST_F(FinalizeTest, APerspectiveProjectionGetsItsEstimatedLight) {
    addDraw(1, 0x30);
    Prism::LightSample sample;
    sample.direction = {0.0f, 1.0f, 0.0f, 0.0f};
    sample.colorSum = {1.0f, 0.5f, 0.25f, 0.0f};
    sample.weight = 1.0f;
    // The samples belong to the projection, which exists only once addDraw has opened it.
    lastProjection().lightSamples.push_back(sample);
    state->projectionLightEnabled = 1;
    state->finalizeMaterials();
    ASSERT_EQ(lastProjection().sceneLightCount, 1u);
    // The expected light uses the state's own intensity and distance, so the test checks that the
    // pass hands these on and does not fix the formula of the estimate.
    const Prism::SceneLight expected = Prism::estimateSceneLight(lastProjection().lightSamples,
                                                                 state->projectionLightIntensity,
                                                                 state->projectionLightDistance);
    EXPECT_FLOAT_EQ(lastProjection().sceneLights[0].position.y, expected.position.y);
    EXPECT_FLOAT_EQ(lastProjection().sceneLights[0].diffuseColor.x, expected.diffuseColor.x);

    // Not for rectangles, nor with the feature off.
    workload.reset();
    // Brings back the framebuffer pair that addDraw needs, along with a new state in which the
    // projection light has not been switched on by this test.
    SetUp();
    addDraw(3, 0x30);
    state->finalizeMaterials();
    EXPECT_EQ(lastProjection().sceneLightCount, 0u);
}

}  // namespace
}  // namespace gbitest
