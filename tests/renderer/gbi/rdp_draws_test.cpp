// Geometry the RDP draws itself: fill and texture rectangles in the cycle types that change
// their edges and steps, the snapping of lower-right edges to the scissor, and raw
// triangles decoded from their edge, shade, texture and depth blocks.
#include <cstring>

#include "renderer/gbi/command_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

// These go in the first argument of setOtherMode: the cycle type is the two-bit field at bit 20,
// where 0 is one-cycle mode, and bit 19 turns on perspective correction of texture coordinates.
constexpr uint32_t cycleCopy = 2u << 20, cycleFill = 3u << 20, perspective = 1u << 19;

class DrawTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // Setting the image only marks a change as pending; no framebuffer pair exists until
        // something is drawn, which the inverted-rectangle test relies on.
        rdp().setColorImage(0, 2, 320, 0x100000);
        // Scissor and rectangle edges are in quarter pixels, so 1280 x 960 covers 320 x 240
        // pixels.
        rdp().setScissor(0, 0, 0, 1280, 960);
    }
    // The four values of draw-data vertex v.
    float4 position(uint32_t v) const {
        // The draw data is a flat array of four floats per vertex, so vertex 3 starts at float 12.
        // The index is not checked, so a test should assert the array's size before reading from
        // it.
        const float* p = workload.rdpPositions.data() + 4 * v;
        return {p[0], p[1], p[2], p[3]};
    }
    float4 color(uint32_t v) const {
        const float* p = workload.rdpColors.data() + 4 * v;
        return {p[0], p[1], p[2], p[3]};
    }
    float2 texcoord(uint32_t v) const { return {workload.rdpTexcoords[2 * v], workload.rdpTexcoords[2 * v + 1]}; }
    // The state keeps a pointer to this, so it is a member of the fixture and outlives the test
    // body that sets it.
    EnhancementConfiguration enhancements;

    // Writes the words at rawAt and runs exactly that range as a raw RDP list. Commands are made
    // of 8-byte units, so the word count must be even.
    void rawList(const std::vector<uint32_t>& w) {
        for (size_t i = 0; i < w.size(); i++) words(rawAt + 4 * uint32_t(i), {w[i]});
        interpreter->processRDPLists(rawAt, memory.data() + rawAt, memory.data() + rawAt + 4 * w.size());
    }
};

TEST_F(DrawTest, FillAndCopyCyclesTakeWholePixelsAndAnInclusiveLowerRight) {
    struct Case {
        uint32_t cycle;
        // In copy and fill cycles the upper left drops its fraction (42 to 40, 81 to 80) and the
        // lower right gets both fraction bits set (80 to 83, 120 to 123). Cycle type 0 keeps the
        // edges as given.
        FixedRect expected;
    };
    // (10.5, 20.25)-(20, 30) pixels.
    const Case cases[] = {{0, FixedRect(42, 81, 80, 120)},
                          {cycleCopy, FixedRect(40, 80, 83, 123)},
                          {cycleFill, FixedRect(40, 80, 83, 123)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycle);
        rdp().setOtherMode(c.cycle, 0);
        rdp().fillRect(42, 81, 80, 120);
        EXPECT_EQ(state->drawCall.rect, c.expected);
        // The workload is not reset between cases, so the last projection is the one this draw
        // used. Rectangles have type 3 here, raw triangles type 4.
        EXPECT_EQ(pair().projections[pair().projectionCount - 1].type, 3u);
    }
}

TEST_F(DrawTest, AnInvertedFillRectangleTouchesNothing) {
    // Each of these two calls inverts one axis only: first x (80 to 42), then y (120 to 81).
    // Either one is enough to drop the rectangle.
    rdp().fillRect(80, 81, 42, 120);
    rdp().fillRect(42, 120, 80, 81);
    EXPECT_EQ(workload.fbPairCount, 0u);
    EXPECT_TRUE(workload.rdpPositions.empty());
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    EXPECT_TRUE(rdp().colorImageChanged);  // the pending image change is still pending

    // A texture rectangle with its lower right well above its upper left draws nothing but
    // takes the texture state.
    rdp().texRect(400, 400, 40, 40, 5, 0, 0, 1024, 1024, false);
    EXPECT_TRUE(workload.rdpPositions.empty());
    EXPECT_EQ(state->drawCall.textureTile, 5);
    EXPECT_EQ(state->drawCall.textureLevels, 1);
}

TEST_F(DrawTest, TextureRectangleCoordinatesAndSteps) {
    struct Case {
        const char* name;
        uint32_t cycle;
        bool flip;
        int16_t dsdx;
        uint16_t stepS;
        // The rectangle is 64 / 4 = 16 by 32 / 4 = 8 pixels, and a step of 1024 is one texel. Copy
        // mode includes the lower-right pixel, giving 17 x 9, and its dsdx of 4096 covers four
        // pixels, so the recorded step is 4096 / 4 = 1024.
        float2 lowerRight;  // s, t at the fourth corner
    };
    const Case cases[] = {
        {"16 x 8, one texel per pixel", 0, false, 1024, 1024, {16, 8}},
        {"flipped: s spans the height", 0, true, 1024, 1024, {8, 16}},
        {"copy mode: four texels per step", cycleCopy, false, 4096, 1024, {17, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.reset();
        // Stands in for a new setColorImage, so that the next draw takes up the image again in the
        // emptied workload.
        rdp().colorImageChanged = true;
        rdp().setOtherMode(c.cycle, 0);
        rdp().texRect(0, 0, 64, 32, 0, 0, 0, c.dsdx, 1024, c.flip);
        EXPECT_EQ(state->drawCall.rectStepS, c.stepS);
        // Two floats for each of six vertices, the two triangles of the rectangle.
        ASSERT_EQ(workload.rdpTexcoords.size(), 12u);
        EXPECT_EQ(texcoord(3).x, c.lowerRight.x);
        EXPECT_EQ(texcoord(3).y, c.lowerRight.y);
        EXPECT_EQ(position(3).x, 1.0f);  // the constant corners
        EXPECT_EQ(position(3).y, -1.0f);
        EXPECT_EQ(state->drawCall.triangleCount, 2u);
    }
}

TEST_F(DrawTest, LowerRightEdgesWithinOnePixelSnapToTheScissor) {
    EnhancementConfiguration& config = enhancements;
    state->ext.enhancementConfig = &config;
    struct Case {
        bool fix;
        int32_t lrx;
        // With the fix on, 1277 and 1283 are three quarter pixels from the scissor's 1280 and snap
        // from either side; 1275 is five away and stays.
        int32_t expected;
    };
    const Case cases[] = {{true, 1277, 1280}, {true, 1275, 1275}, {true, 1283, 1280}, {false, 1277, 1277}};
    for (const Case& c : cases) {
        // Adding 10000 when the fix is on tells the two cases with edge 1277 apart in a failure
        // message.
        SCOPED_TRACE(c.lrx + 10000 * c.fix);
        config.rect.fixRectLR = c.fix;
        rdp().fillRect(0, 0, c.lrx, 400);
        EXPECT_EQ(state->drawCall.rect.lrx, c.expected);
    }
}

TEST_F(DrawTest, RawTrianglesDecodeTheirBlocks) {
    // Edges: YH 10, YM 20, YL 30 (11.2); the major edge at x 100, XL 50: vertices (100, 10),
    // (100, 30), (50, 20).
    const uint32_t yl = 30 * 4, ym = 20 * 4, yh = 10 * 4;
    // The 0x00030000 selects tile 3, which every case expects back. X values are 16.16 and all
    // slopes are zero, so the major edge stays at x 100 and XL gives the middle vertex at YM.
    auto edges = [&](uint32_t op) {
        return std::vector<uint32_t>{op << 24 | 0x00030000 | yl, ym << 16 | yh, 50u << 16, 0, 100u << 16, 0, 0, 0};
    };
    struct Case {
        const char* name;
        uint32_t op;
        // The low opcode bits say which blocks follow the eight edge words, in this order: 4 for
        // shade, 2 for texture, 1 for depth. The blocks must match the opcode, or the walk would
        // misjudge the command's length.
        std::vector<uint32_t> blocks;
        uint32_t otherModeH;
        // Vertex 1 lies 20 lines down the major edge from vertex 0, so red there is 0 + 10 x 20 =
        // 200, scaled by 255.
        float4 color1;
        // Without perspective W is ignored and S 10 becomes 10 x 1024 / 16384 = 0.625. With it, W
        // divides instead: 10 x 1024 / 2 = 5120.
        float2 tex0;
        // z1 is also taken 20 lines down: 0.5 + 20 / 128 = 0.65625.
        float w0, z1;
    };
    std::vector<uint32_t> shade(16, 0), texture(16, 0), depth(4, 0);
    shade[0] = 0x00000000;                 // R 0, G 0
    shade[1] = 0x00FF00FF;                 // B 255, A 255
    shade[8] = 10u << 16;                  // dR/de 10 per line
    texture[0] = (10u << 16) | 20;         // S 10, T 20
    texture[1] = 2u << 16;                 // W 2
    depth[0] = 0x40000000;                 // z 0.5
    depth[2] = 0x01000000;                 // dz/de 2^-7 per line
    auto join = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"plain 0x08", 0x08, {}, 0, {0, 0, 0, 0}, {0, 0}, 1.0f, 0.0f},
        {"shaded 0x0C", 0x0C, shade, 0, {200 / 255.0f, 0, 1, 1}, {0, 0}, 1.0f, 0.0f},
        {"textured 0x0A", 0x0A, texture, 0, {0, 0, 0, 0}, {10 * 1024 * 0.00006103515625f, 20 * 1024 * 0.00006103515625f},
         1.0f, 0.0f},
        {"textured, perspective", 0x0A, texture, perspective, {0, 0, 0, 0}, {5120, 10240}, 65536000.0f / 2, 0.0f},
        {"depth 0x09", 0x09, depth, 0, {0, 0, 0, 0}, {0, 0}, 1.0f, 0.5f + 20 / 128.0f},
        {"all three 0x0F", 0x0F, join(join(shade, texture), depth), 0, {200 / 255.0f, 0, 1, 1},
         {10 * 1024 * 0.00006103515625f, 20 * 1024 * 0.00006103515625f}, 1.0f, 0.5f + 20 / 128.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting empty makes the array sizes and the bounds below describe this one triangle.
        workload.reset();
        rdp().colorImageChanged = true;
        rdp().setOtherMode(c.otherModeH, 0);
        rawList(join(edges(c.op), c.blocks));
        ASSERT_EQ(workload.rdpPositions.size(), 12u);
        // Vertices come out in the order YH, YL, YM: the two ends of the major edge, then the
        // middle one.
        EXPECT_EQ(position(0).x, 100.0f);
        EXPECT_EQ(position(0).y, 10.0f);
        EXPECT_EQ(position(1).y, 30.0f);
        EXPECT_EQ(position(2).x, 50.0f);
        EXPECT_EQ(position(2).y, 20.0f);
        EXPECT_EQ(position(0).w, c.w0);
        EXPECT_FLOAT_EQ(position(1).z, c.z1);
        EXPECT_FLOAT_EQ(color(1).x, c.color1.x);
        EXPECT_EQ(color(1).z, c.color1.z);
        EXPECT_EQ(color(1).w, c.color1.w);
        EXPECT_FLOAT_EQ(texcoord(0).x, c.tex0.x);
        EXPECT_FLOAT_EQ(texcoord(0).y, c.tex0.y);
        EXPECT_EQ(state->drawCall.textureTile, 3);
        EXPECT_EQ(state->drawCall.triangleCount, 1u);
        EXPECT_EQ(pair().projections[pair().projectionCount - 1].type, 4u);
        // Bounds (50, 10)-(100, 30) pixels, inside the scissor.
        EXPECT_EQ(pair().colorRect, FixedRect(200, 40, 400, 120));
    }
}

TEST_F(DrawTest, ATriangleUnderANullScissorIsAppendedButDrawsNoArea) {
    // The lower right (0, 0) lies before the upper left (100, 100), so the scissor has no area.
    rdp().setScissor(0, 100, 100, 0, 0);
    rawList({0x08000000 | 120, (80u << 16) | 40, 50u << 16, 0, 100u << 16, 0, 0, 0});
    // Unlike an inverted fill rectangle, the triangle is still recorded and counted; only the
    // pair's colour and draw rectangles stay null.
    EXPECT_EQ(workload.rdpPositions.size(), 12u);
    EXPECT_EQ(state->drawCall.triangleCount, 1u);
    EXPECT_TRUE(pair().colorRect.isNull());
    EXPECT_TRUE(pair().drawRect.isNull());
}

}  // namespace
}  // namespace gbitest
