// Draw calls from marked attributes, and the closing of framebuffer pairs with what they
// drew registered in the framebuffer manager.
#include "renderer/gbi/rsp_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

using DrawCallTest = RspTest;

// Draws the same triangle twice with one setter in between. A setter that marks its attribute
// without comparing values splits the pair into two draw calls; combine and other modes split only
// when the value differs, so their equal cases expect 1.
TEST_F(DrawCallTest, MarkedSettersSplitDrawCallsEvenWithAnEqualValue) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and receive the state as it is
        // after the SetUp call in the loop.
        void (*apply)(RendererState&);
        uint32_t drawCalls;
    } cases[] = {
        {"nothing between the triangles", [](RendererState&) {}, 1},
        {"geometry mode set to what it is", [](RendererState& s) { s.rsp->setGeometryMode(0); }, 2},
        {"the same environment colour", [](RendererState& s) { s.rdp->setEnvColor(0); }, 2},
        {"the same fill colour", [](RendererState& s) { s.rdp->setFillColor(0); }, 2},
        {"the same scissor", [](RendererState& s) { s.rdp->setScissor(0, 0, 0, 1280, 960); }, 2},
        {"the same primitive depth", [](RendererState& s) { s.rdp->setPrimDepth(0, 0); }, 2},
        {"the same texture image", [](RendererState& s) { s.rdp->setTextureImage(0, 0, 1, 0); }, 2},
        {"the same object render mode", [](RendererState& s) { s.rsp->setObjRenderMode(0); }, 2},
        {"another texture tile", [](RendererState& s) { s.rsp->setTexture(1, 0, 0, 0, 0); }, 2},
        {"the same combine", [](RendererState& s) { s.rdp->setCombine(0); }, 1},
        {"the same other modes", [](RendererState& s) { s.rdp->setOtherMode(s.rdp->otherModeH, s.rdp->otherModeL); }, 1},
        {"another combine", [](RendererState& s) { s.rdp->setCombine(0x1234); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below are absolute, so each case has to start from a fresh fixture rather
        // than on top of the previous case's draw calls.
        SetUp();
        buildScene();
        rsp().drawTriangle(0, 1, 2);
        c.apply(*state);
        rsp().drawTriangle(0, 1, 2);
        // The last draw call stays open, and uncounted, until something closes it; without the
        // flush the counts would be one short.
        state->flush();
        EXPECT_EQ(pair().drawCallCount, c.drawCalls);
        EXPECT_EQ(workload.drawCallCount, c.drawCalls);
    }
}

TEST_F(DrawCallTest, AttributeUpdatesCopyTheTopsOfTheStacks) {
    buildScene();
    // The first two arguments are scaled differently: 128 / 256 and 16 / 32 both give the 0.5
    // expected in primLOD. The colour's low byte 0x80 gives w = 128 / 255.
    rdp().setPrimColor(128, 16, 0xFF000080);
    // The push comes before the new colour, so the level below keeps the initial one for the pop
    // at the end of the test.
    rdp().pushEnvColor();
    rdp().setEnvColor(0x00FF00FF);
    // Centre and scale are both divided by 255: 255 gives 1.0 and 51 gives 0.2.
    rdp().setKeyR(255, 51, 7);
    rdp().setConvert(1, 2, 3, 4, 5, -6);
    rdp().setCombine(0xAABBCCDD11223344);
    rdp().setExtendedFlags12(2);
    rsp().drawTriangle(0, 1, 2);
    const DrawCall& d = state->drawCall;
    EXPECT_EQ(d.primColor.x, 1.0f);
    EXPECT_EQ(d.primColor.w, 128 / 255.0f);
    EXPECT_EQ(d.primLOD.x, 0.5f);
    EXPECT_EQ(d.primLOD.y, 0.5f);
    EXPECT_EQ(d.envColor.y, 1.0f);
    EXPECT_EQ(d.keyCenter.x, 1.0f);
    EXPECT_EQ(d.keyScale.x, 0.2f);
    EXPECT_EQ(d.convert[5], -6);
    EXPECT_EQ(d.combine, 0xAABBCCDD11223344u);
    // The value 2 given to setExtendedFlags12 appears one bit higher in the draw call, as 4.
    EXPECT_EQ(d.extendedFlags, 4u);
    EXPECT_EQ(d.geometryMode, 0x00800000u);
    // Drawing the triangle consumed every mark, so a further triangle with no setter before it
    // would join this draw call.
    EXPECT_EQ(state->drawAttributeChanges, 0u);

    // Popping the environment colour brings the level below back into the next draw call.
    rdp().popEnvColor();
    rsp().drawTriangle(0, 1, 2);
    EXPECT_EQ(state->drawCall.envColor.y, 0.0f);
    // The pop made the second triangle start a new draw call, which closed the first. Only the
    // closed one is counted.
    EXPECT_EQ(pair().drawCallCount, 1u);
}

TEST_F(DrawCallTest, LightsAreActiveForDrawCallsAfterALitLoad) {
    buildScene();
    light(0x2000, 0xFFFFFF, 0, 127, 0);
    rsp().setLight(0, 0x2000);
    rsp().setNumLights(1);
    rsp().setGeometryMode(RSP::geometryLighting);
    // buildScene filled slots 0 to 2 before the light existed. Loading them again, with light,
    // count and lighting mode already set, is the lit load that the draw call depends on.
    rsp().loadVertices(verticesAt, 3, 0);
    rsp().drawTriangle(0, 1, 2);
    EXPECT_EQ(state->lightsActive, 1);
    state->flush();
    EXPECT_EQ(pair().projections[0].lightSamples.size(), 1u);
    EXPECT_EQ(pair().projections[0].ambientCount, 1u);
}

// Submits framebuffer pairs whose drawn rectangles are written by hand, so that the bookkeeping
// can be checked without drawing triangles.
class SubmitTest : public RspTest {
protected:
    // A pair at `address` whose colour (and, with `depth`, depth) rectangle is `drawn`.
    FramebufferPair& openPair(uint32_t address, FixedRect drawn, bool depth = false, uint16_t width = 320) {
        workload.addEntry(address, 0, 2, width, 0x080000);
        FramebufferPair& p = workload.fbPairs[workload.fbPairCount - 1];
        p.colorRect = drawn;
        if (depth) {
            p.depthRect = drawn;
            p.depthWritten = 1;
        }
        // A recognisable value that the submission must carry over to the colour framebuffer.
        p.ditherCounts[2] = 5;
        return p;
    }
    FramebufferManager& manager() { return state->framebufferManager; }
};

TEST_F(SubmitTest, ADrawnPairRegistersItsWritesWithTheFramebufferManager) {
    // An older framebuffer overlapping the rows this pair writes.
    Framebuffer* older = manager().getOrCreate(0x040000 + 320 * 2 * 100, 2, 320, 240);
    manager().tmemRanges.push_back(TMEMRange{});
    manager().tmemRanges[0].overlaps = 1;
    // Operations and discards wait in the state until a pair is submitted; the submission must
    // hand them to that pair and leave the operations queue empty.
    state->pendingFramebufferOperations.resize(2);
    state->pendingDiscards = {0x300000};
    state->framebufferPairTag = 77;
    FramebufferPair& p = openPair(0x040000, FixedRect(0, 0, 1280, 960), true);

    state->submitFramebufferPair(3);
    EXPECT_EQ(p.endReason, 3u);
    EXPECT_EQ(p.framebufferOperations.size(), 2u);
    EXPECT_EQ(p.discardAddresses, std::vector<uint32_t>{0x300000});
    EXPECT_TRUE(state->pendingFramebufferOperations.empty());
    EXPECT_EQ(p.tag, 77u);
    EXPECT_EQ(workload.fbPairSubmitted, 1u);
    EXPECT_TRUE(rdp().colorImageChanged);
    EXPECT_TRUE(rdp().depthImageChanged);

    Framebuffer* color = manager().get(0x040000);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->width, 320u);
    EXPECT_EQ(color->height, 240u);
    EXPECT_EQ(color->ramHashBytes, 320u * 2 * 240);
    EXPECT_EQ(color->lastWriteTimestamp, 1u);
    EXPECT_EQ(color->ditherCounts[2], 5);
    EXPECT_EQ(color->widthChanged, 0);
    // A new framebuffer has another width than nothing: the pair discards what it held.
    EXPECT_EQ(p.colorDiscard, 1);
    EXPECT_EQ(p.needsFlush, 1);
    EXPECT_EQ(manager().tmemRanges[0].overlaps, 0);
    EXPECT_EQ(older->overlapped, 1);

    Framebuffer* depth = manager().get(0x080000);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->lastWriteFmt, 5);
    // Colour and depth share timestamp 1: one submission advances the counter once, and the next
    // one gives colour 2.
    EXPECT_EQ(depth->lastWriteTimestamp, 1u);
    EXPECT_EQ(depth->ramHashBytes, 320u * 2 * 240);

    // The same pair again: nothing changed, nothing to discard.
    openPair(0x040000, FixedRect(0, 0, 1280, 960));
    state->submitFramebufferPair(5);
    EXPECT_EQ(workload.fbPairs[1].colorDiscard, 0);
    EXPECT_EQ(workload.fbPairs[1].needsFlush, 0);
    EXPECT_EQ(color->lastWriteTimestamp, 2u);
}

TEST_F(SubmitTest, AOneRowPairIsOnlyAsWideAsWhatItDrew) {
    // 40 quarter pixels are 10 pixels and 4 are one row, so 10 x 1 x 2 bytes = 20 are hashed,
    // although the image is declared 320 wide.
    openPair(0x040000, FixedRect(0, 0, 40, 4));
    state->submitFramebufferPair(3);
    Framebuffer* color = manager().get(0x040000);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->width, 10u);
    EXPECT_EQ(color->height, 1u);
    EXPECT_EQ(color->ramHashBytes, 20u);
}

TEST_F(SubmitTest, NothingDrawnRegistersNoWriteButTheOperationsMove) {
    state->pendingFramebufferOperations.resize(1);
    // An empty rectangle means nothing was drawn: the pair still counts as submitted, but no
    // framebuffer is created and the timestamp does not advance.
    FramebufferPair& p = openPair(0x040000, FixedRect());
    state->submitFramebufferPair(4);
    EXPECT_EQ(p.framebufferOperations.size(), 1u);
    EXPECT_TRUE(manager().framebuffers.empty());
    EXPECT_EQ(manager().writeTimestamp, 0u);
    EXPECT_EQ(workload.fbPairSubmitted, 1u);

    // Every pair submitted: nothing happens, not even moving the pending operations.
    state->pendingFramebufferOperations.resize(1);
    // Cleared by hand, because the first submission raised them; otherwise the check at the end
    // could not tell whether the second call did anything.
    rdp().colorImageChanged = rdp().depthImageChanged = false;
    state->submitFramebufferPair(5);
    EXPECT_EQ(state->pendingFramebufferOperations.size(), 1u);
    EXPECT_EQ(p.endReason, 4u);
    EXPECT_FALSE(rdp().colorImageChanged);
}

TEST_F(SubmitTest, AFillOfTheNextPairsDepthImageIsFlagged) {
    // Pair 0 fills 0x080000 as a 16-bit colour image with rectangles; pair 1 uses it as depth.
    FramebufferPair& fill = openPair(0x080000, FixedRect(0, 0, 1280, 960));
    // openPair sets only rectangles, so the projection and its draw call are added here to make
    // the pair's content a rectangle fill.
    fill.addProjection(0, Projection::TypeRectangle);
    DrawCall rectangle;
    rectangle.otherMode = uint64_t{3} << 52;  // fill cycle
    fill.addDrawCall(rectangle);
    state->submitFramebufferPair(4);
    openPair(0x040000, FixedRect(0, 0, 1280, 960), true);
    state->submitFramebufferPair(5);
    // The flag belongs to the earlier pair, yet it depends on the later one's depth address, so it
    // is read after both submissions.
    EXPECT_EQ(workload.fbPairs[0].pairFlags & 1u, 1u);
}

// Three pairs result: the new depth image ends the first with reason 4, the new colour image ends
// the second with reason 3, and the third is still open, hence two submitted.
TEST_F(SubmitTest, ANewColourImageClosesThePairWithItsReason) {
    buildScene();
    rsp().drawTriangle(0, 1, 2);
    rdp().setColorImage(0, 2, 320, 0x100000);  // the same image: nothing changes
    rsp().drawTriangle(0, 1, 2);
    EXPECT_EQ(workload.fbPairCount, 1u);
    rdp().setDepthImage(0x0A0000);
    rsp().drawTriangle(0, 1, 2);
    // Only the width differs from the current image; that alone is enough to start another pair.
    rdp().setColorImage(0, 2, 640, 0x100000);
    rsp().drawTriangle(0, 1, 2);
    ASSERT_EQ(workload.fbPairCount, 3u);
    EXPECT_EQ(workload.fbPairs[0].endReason, 4u);
    EXPECT_EQ(workload.fbPairs[0].drawCallCount, 1u);
    // Setting the same colour image again split neither the pair nor the draw call, so both
    // triangles are in one.
    EXPECT_EQ(workload.fbPairs[0].projections[0].drawCalls[0].triangleCount, 2u);
    EXPECT_EQ(workload.fbPairs[1].endReason, 3u);
    EXPECT_EQ(workload.fbPairs[1].depthAddress, 0x0A0000u);
    EXPECT_EQ(workload.fbPairs[2].colorWidth, 640);
    EXPECT_EQ(workload.fbPairSubmitted, 2u);
}

}  // namespace
}  // namespace gbitest
