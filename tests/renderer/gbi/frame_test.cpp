// One F3DEX2 frame end to end: the microcode is identified by a signature row the test
// adds, its command set walks a display list in the memory image, and the full sync hands
// the workload over with its pairs, projections, draw calls and rectangles.
#include <xxhash.h>

#include <random>

#include "rsp_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

// What the frame submission handed over.
struct HandedOver {
    struct Call {
        uint32_t triangles;
        FixedRect rect;
    };
    struct View {
        uint32_t type;
        std::vector<Call> calls;
    };
    uint32_t pairs = 0;
    uint32_t colorAddress = 0;
    std::vector<View> views;
    size_t faceIndices = 0;
    size_t rdpVertices = 0;
};
std::vector<HandedOver>& handedOver() {
    static std::vector<HandedOver> list;
    return list;
}

void recordHandOver(RendererState*, Workload& w) {
    HandedOver h;
    h.pairs = w.fbPairCount;
    h.colorAddress = w.fbPairs[0].colorAddress;
    const FramebufferPair& pair = w.fbPairs[0];
    for (uint32_t p = 0; p < pair.projectionCount; p++) {
        const Projection& projection = pair.projections[p];
        HandedOver::View view{projection.type, {}};
        for (uint32_t c = 0; c < projection.drawCallCount; c++) {
            view.calls.push_back({projection.drawCalls[c].triangleCount, projection.drawCalls[c].rect});
        }
        h.views.push_back(view);
    }
    h.faceIndices = w.faceIndices.size();
    h.rdpVertices = w.rdpPositions.size() / 4;
    handedOver().push_back(h);
}

class FrameTest : public RspTest {
protected:
    static constexpr uint32_t textAt = 0x10000, dataAt = 0x20000, listAt = 0x8000, assetsAt = 0x30000;

    void SetUp() override {
        RspTest::SetUp();
        handedOver().clear();
        std::mt19937 random(36);
        for (uint32_t i = 0; i < 0x1000; i++) {
            memory[textAt + i] = static_cast<uint8_t>(random());
            memory[dataAt + i] = static_cast<uint8_t>(random());
        }
        database.addTextSignature(0x1000, XXH3_64bits(memory.data() + textAt, 0x1000), {"F3DEX2.fifo 2.08"});
        database.addDataSignature(0x800, XXH3_64bits(memory.data() + dataAt, 0x800), {"F3DEX2.fifo 2.08"});
        makeInterpreter();
        state->workloadHandOver = recordHandOver;
    }
    void TearDown() override { handedOver().clear(); }
};

TEST_F(FrameTest, AnF3DEX2ListBecomesOneWorkload) {
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    ASSERT_NE(interpreter->currentGBI, nullptr);
    EXPECT_EQ(interpreter->currentGBI->kind, GBIKindF3DEX2);
    EXPECT_EQ(rsp().clipRatios[0], 2);  // the task-start reset ran

    // Assets behind segment 6: modelview, projection, viewport, 32 vertices.
    fixedMatrix(assetsAt, modelview);
    fixedMatrix(assetsAt + 0x40, lens);
    viewport(assetsAt + 0x80, 640, 480, 511, 640, 480, 511);
    for (uint32_t i = 0; i < 32; i++) {
        vertex(assetsAt + 0x100 + 16 * i, static_cast<int16_t>(i % 8), static_cast<int16_t>(i / 8), 0);
    }
    words(listAt, {
        0xDB060018, assetsAt,                       // segment 6
        0xFF10013F, 0x00100000,                     // colour image 320 wide, 16-bit
        0xFE000000, 0x00080000,                     // depth image
        0xED000000, 0x005003C0,                     // scissor 320 x 240
        0xDA380007, 0x06000040,                     // projection, loaded
        0xDA380003, 0x06000000,                     // modelview, loaded
        0xDC080008, 0x06000080,                     // viewport
        0x01020040, 0x06000100,                     // vertices 0-31
        0x06000204, 0x00060402,                     // triangles (0, 1, 2) and (3, 2, 1)
        0xF60C80C8, 0x00028028,                     // fill rectangle (40, 40)-(200, 200)
        0xE4190190, 0x00064064,                     // texture rectangle (100, 100)-(400, 400)
        0xE1000000, 0x00000000,                     //   s, t
        0xF1000000, 0x04000400,                     //   one texel per pixel
        0xE9000000, 0x00000000,                     // full sync
        0xDF000000, 0x00000000,
    });
    interpreter->processDisplayLists(listAt, at(listAt));

    ASSERT_EQ(handedOver().size(), 1u);
    const HandedOver& h = handedOver()[0];
    EXPECT_EQ(h.pairs, 1u);
    EXPECT_EQ(h.colorAddress, 0x100000u);
    ASSERT_EQ(h.views.size(), 2u);
    EXPECT_EQ(h.views[0].type, 1u);  // perspective
    ASSERT_EQ(h.views[0].calls.size(), 1u);
    EXPECT_EQ(h.views[0].calls[0].triangles, 2u);
    EXPECT_EQ(h.views[1].type, 3u);  // rectangles, one draw call each
    ASSERT_EQ(h.views[1].calls.size(), 2u);
    EXPECT_EQ(h.views[1].calls[0].triangles, 2u);
    EXPECT_EQ(h.views[1].calls[0].rect, FixedRect(40, 40, 200, 200));
    EXPECT_EQ(h.views[1].calls[1].rect, FixedRect(100, 100, 400, 400));
    EXPECT_EQ(h.faceIndices, 6u);
    EXPECT_EQ(h.rdpVertices, 12u);
    // The full sync raised the DP interrupt; the next frame starts empty and numbered.
    EXPECT_EQ(miInterrupt & 0x20u, 0x20u);
    EXPECT_EQ(state->frameIndex, 1u);
    EXPECT_EQ(workload.fbPairCount, 0u);
}

TEST_F(FrameTest, TheFrameSubmissionResetsTheFramesExtendedState) {
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    words(listAt, {0xE0525464, 0x10000064, 0x64000009, 30,  // extended on, refresh rate 30
                   0x64000032, 0x00080008,                  // frame position (2, 2)
                   0xE9000000, 0, 0xDF000000, 0});
    interpreter->processDisplayLists(listAt, at(listAt));
    ASSERT_EQ(handedOver().size(), 1u);
    EXPECT_EQ(interpreter->extendedOpcode, 0);
    EXPECT_EQ(state->frameOverrides.frameRateOverride, 0xFFFF);
    EXPECT_EQ(state->frameOverrides.framePosition.x, 8092.0f);
}

TEST_F(FrameTest, LoadingAMicrocodeMidListSelectsItsSetOrNone) {
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    // RDP half 1 carries the data address, the load command the text address: the same
    // F3DEX2 pair keeps the set, and the commands after it run.
    words(listAt, {0xE1000000, dataAt, 0xDD000000, textAt, 0xDB020000, 48, 0xDF000000, 0});
    interpreter->processDisplayLists(listAt, at(listAt));
    ASSERT_NE(interpreter->currentGBI, nullptr);
    EXPECT_EQ(interpreter->currentGBI->kind, GBIKindF3DEX2);
    EXPECT_EQ(rsp().numLights, 2);

    // A pair that matches no known microcode leaves the interpreter without a set; what
    // followed in the list is not run.
    words(listAt, {0xE1000000, dataAt + 0x100, 0xDD000000, textAt + 0x100, 0xDB020000, 24, 0xDF000000, 0});
    interpreter->processDisplayLists(listAt, at(listAt));
    EXPECT_EQ(interpreter->currentGBI, nullptr);
    EXPECT_EQ(rsp().numLights, 2);
}

}  // namespace
}  // namespace gbitest
