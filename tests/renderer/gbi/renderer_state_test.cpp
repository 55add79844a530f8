// The renderer state's small operations, its construction and set-up, and the draw-call
// flush as far as capture and microcode switches use it.
#include <cmath>

#include "renderer/gbi/gbi_fixture.h"
#include "rhi/rhi.h"

namespace gbitest {
namespace {

using namespace Prism;

// These tests drive one renderer state directly, without running a display list, and read the
// result back from its fields or from the workload that its flushes fill. Tests that need a draw
// call set a triangle count through pendTriangles and then call flush or the capture functions.
// The class adds nothing to GbiTest but a suite name. GoogleTest builds a new fixture object for
// each TEST_F, so no test may count on what another left behind.
class StateTest : public GbiTest {};

TEST_F(StateTest, ConstructionGivesTheStartValues) {
    EXPECT_EQ(state->drawAttributeChanges, 0x0FFFFFFFu);
    // The largest 16-bit value is the start for a minimum, since an index compared with it can
    // only lower it. A flush that files triangles must bring it back, which
    // AFlushWithoutTrianglesTakesNoCallIndex checks.
    EXPECT_EQ(state->drawCall.minWorldMatrix, 0xFFFF);
    EXPECT_EQ(state->drawCall.rectOriginLeft, 2048);
    EXPECT_TRUE(state->drawCall.scissor.isNull());
    EXPECT_EQ(state->frameOverrides.framePosition.x, 8092.0f);
    EXPECT_EQ(state->frameOverrides.frameRateOverride, 0xFFFF);
    EXPECT_EQ(state->frameOverrides.renderToRAMOverride, 0xFF);
    EXPECT_EQ(state->framebufferChangesPending, 1);
    EXPECT_EQ(state->displayListProfiler.size(), 120u);
    EXPECT_EQ(state->rsp->geometryModeStack[0], 0x00800000u);
    EXPECT_EQ(state->rdp->commandWords[0x0D], 14);
    EXPECT_EQ(state->rdp->commandWords[0x25], 2);
    EXPECT_EQ(state->rdp->commandWords[0xE4], 1);
    EXPECT_EQ(state->presetInspector.drawCall.enabled, true);
    EXPECT_EQ(state->materialPresetInspector.newPresetName, "New preset name");
    EXPECT_EQ(state->debuggerState.farPlane, 1000.0f);
    EXPECT_FALSE(state->debuggerState.hasSelection());
}

TEST_F(StateTest, InterruptsSetTheirBitAndCallTheCheck) {
    // A bit that is already set shows that raising an interrupt adds to the register and does not
    // overwrite it: 0x04 | 0x20 gives 0x24, then | 0x01 gives 0x25. The counter grows by one with
    // each raise.
    miInterrupt = 0x04;
    state->raiseDPInterrupt();
    EXPECT_EQ(miInterrupt, 0x24u);
    EXPECT_EQ(interruptChecks, 1);
    state->raiseSPInterrupt();
    EXPECT_EQ(miInterrupt, 0x25u);
    EXPECT_EQ(interruptChecks, 2);
}

TEST_F(StateTest, TheCallStackPopsNullWhenEmptyAndRefusesPastItsLimit) {
    EXPECT_EQ(state->popReturnAddress(), nullptr);
    // Each entry gets its own address, 8 bytes after the one before, so the last pop can tell
    // which entry is on top. ASSERT stops the test if the stack refuses early, because the later
    // checks need it to be exactly full.
    for (uint32_t i = 0; i < displayListCallDepthLimit; i++) ASSERT_TRUE(state->pushReturnAddress(at(8 * i)));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(state->pushReturnAddress(at(0)));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nests its calls too deeply"), std::string::npos);
    EXPECT_TRUE(state->walkStopped);
    // The refused push must leave the stack as it was: the top is still the last accepted address,
    // not the at(0) that was turned away.
    EXPECT_EQ(state->popReturnAddress(), at(8 * (displayListCallDepthLimit - 1)));
}

TEST_F(StateTest, MemoryPointersStayInsideTheImage) {
    // The last two rows aim at the arithmetic of the bounds check. 0xFFFFFFF8 + 16 wraps to 8 in
    // 32 bits, so comparing only the sum with the image size would accept it. 0x7FFFFFF8 + 8 gives
    // 0x80000000, which turns negative if it is held in a signed 32-bit integer.
    const struct {
        uint32_t address, size;
        bool inside;
    } cases[] = {
        {0, 8, true},
        {memorySize - 8, 8, true},
        {memorySize - 64, 64, true},
        {memorySize - 4, 8, false},
        {memorySize, 1, false},
        {0xFFFFFFF8u, 16, false},
        {0x7FFFFFF8u, 8, false},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that a stop caused by one refused access cannot affect the
        // next.
        state->walkStopped = false;
        testing::internal::CaptureStderr();
        uint8_t* p = state->rdramPointer(c.address, c.size);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(p, c.inside ? memory.data() + c.address : nullptr) << std::hex << c.address;
        // A message has to appear exactly when the pointer is refused; a silent null fails here,
        // and so does a warning about a range that fits.
        EXPECT_EQ(err.empty(), c.inside) << std::hex << c.address;
    }
}

TEST_F(StateTest, FrameOverrideSetters) {
    // The setter keeps the low 16 bits and divides by 4: -8 gives -2.0, and 0x10006 loses its top
    // bit, leaving 6, which gives 1.5.
    state->setFramePosition(-8, 0x10006);  // signed 16-bit quarter units
    EXPECT_EQ(state->frameOverrides.framePosition.x, -2.0f);
    EXPECT_EQ(state->frameOverrides.framePosition.y, 1.5f);
    EXPECT_EQ(state->frameOverrides.framePosition.z, 0.0f);
    state->setRefreshRate(30);
    state->setRenderToRAMOverride(0);
    state->setDitherNoiseStrength(512 / 1024.0f);
    state->setExtendedAddressing(true);
    state->setExtendedOpcode(0x64);
    EXPECT_EQ(state->frameOverrides.frameRateOverride, 30);
    EXPECT_EQ(state->frameOverrides.renderToRAMOverride, 0);
    EXPECT_EQ(state->frameOverrides.ditherNoiseStrength, 0.5f);
    EXPECT_EQ(state->frameOverrides.extendedAddressing, 1);
    // The opcode is kept by the interpreter and not among the frame overrides, unlike the other
    // values set here.
    EXPECT_EQ(interpreter->extendedOpcode, 0x64);
    state->frameOverrides.reset();
    // After the reset the position is back at the value that construction gives, not at zero.
    EXPECT_EQ(state->frameOverrides.framePosition.y, 8092.0f);
}

TEST_F(StateTest, SegmentTranslation) {
    state->rsp->setSegment(6, 0x00100000);
    state->rsp->setSegment(16, 0x00200000);  // no such segment: refused
    // Segment 6 has base 0x00100000, so the sum is 0x00100123; the masked form then clears the low
    // three bits, giving 0x00100120.
    EXPECT_EQ(state->rsp->fromSegmentedMasked(0x06000123), 0x00100120u);
    // Index 16 cut down to four bits would be 0, so segment 0 is where a wrongly accepted write
    // would show.
    EXPECT_EQ(state->rsp->segments[0], 0u);
    EXPECT_EQ(state->rsp->fromSegmentedMasked(0x80400010), 0x00400010u);
    state->setExtendedAddressing(true);
    // With extended addressing on, an address with bit 31 set loses only that bit. The low bits
    // 0x13 survive, where the masking used for segment addresses would have left 0x10.
    EXPECT_EQ(state->rsp->fromSegmentedMasked(0x80400013), 0x00400013u);
    // The unmasked form returns such an address whole. Its 6 is not taken as a segment number, or
    // the base set above would have been added.
    EXPECT_EQ(state->rsp->fromSegmented(0x86000010), 0x86000010u);
}

// A draw call of `triangles` triangles pending in a rectangle projection of the current pair.
void pendTriangles(RendererState& s, Workload& w, uint32_t triangles) {
    // The pair and its projection are added only while the workload has none, so a second call in
    // the same test changes just the triangle count and both draws land in the same projection.
    if (w.fbPairCount == 0) {
        w.addEntry(0x100000, 0, 2, 320, 0);
        w.fbPairs[0].addProjection(0, Projection::TypeRectangle);
    }
    s.drawCall.triangleCount = triangles;
}

TEST_F(StateTest, ACaptureBegunTwiceFlushesOnceAndFilesWhatItCaught) {
    constexpr uint32_t background = 0x3000;
    pendTriangles(*state, workload, 2);
    // Beginning a capture first flushes the two pending triangles as call 0, which keeps them out
    // of what the capture files.
    state->beginDrawCallCapture(at(background));
    EXPECT_EQ(workload.drawCallCount, 1u);  // what was pending before the capture
    pendTriangles(*state, workload, 4);
    state->beginDrawCallCapture(at(background));
    // The second begin finds the capture already active and flushes nothing, so the four triangles
    // are still pending and remain part of it.
    EXPECT_EQ(workload.drawCallCount, 1u);
    EXPECT_EQ(state->drawCall.triangleCount, 4u);
    state->endDrawCallCapture();
    EXPECT_EQ(workload.drawCallCount, 2u);
    ASSERT_EQ(workload.s2dCommands.size(), 1u);
    EXPECT_EQ(workload.s2dCommands[0].flushCount, 1u);
    // Call 0 was flushed before the capture, so the captured range starts at index 1 and spans one
    // flush.
    EXPECT_EQ(workload.s2dCommands[0].call, 1u);
    EXPECT_EQ(state->drawCallCapture.active, 0u);

    // A capture that caught nothing files nothing.
    state->beginDrawCallCapture(at(background));
    state->endDrawCallCapture();
    EXPECT_EQ(workload.s2dCommands.size(), 1u);
}

TEST_F(StateTest, AFlushWithoutTrianglesTakesNoCallIndex) {
    pendTriangles(*state, workload, 0);
    // A nonzero marker: it survives the flush without triangles and returns to 0 after the flush
    // with one, which shows when the draw call is reset.
    state->drawCall.rectStepS = 1024;
    state->flush();
    EXPECT_EQ(workload.drawCallCount, 0u);
    EXPECT_EQ(state->drawCall.rectStepS, 1024);
    pendTriangles(*state, workload, 1);
    state->flush();
    EXPECT_EQ(workload.drawCallCount, 1u);
    EXPECT_EQ(state->drawCall.rectStepS, 0);
    EXPECT_EQ(state->drawCall.minWorldMatrix, 0xFFFF);
}

TEST_F(StateTest, FlushedLightsStayWithinTheEightSlots) {
    pendTriangles(*state, workload, 1);
    state->lightsActive = 1;
    // Far more than the eight slots of the light array; the flush has to limit the count before it
    // reads them.
    state->rsp->numLights = 255;
    for (auto& light : state->rsp->lights) light[3] = 0x80;  // console byte 0: red
    state->flush();
    const Projection& p = workload.fbPairs[0].projections[0];
    EXPECT_EQ(p.ambientCount, 1u);
    ASSERT_EQ(p.lightSamples.size(), 1u);  // seven lights, one direction
    // Eight slots hold seven directional lights and one ambient. Each directional light adds (128
    // / 255) squared, about 0.252, so the merged sample weighs about 1.764.
    EXPECT_NEAR(p.lightSamples[0].weight, 7 * std::pow(128 / 255.0f, 2.0f), 1e-5);
}

TEST_F(StateTest, APairsFramebuffersCoverWhatItDrew) {
    struct Case {
        const char* name;
        FixedRect color;
        FixedRect depth;
        bool depthUsed;
        uint32_t colorWidth, colorHeight;
        uint32_t colorRows[2], depthRows[2];
    };
    // Rectangles are in quarter pixels, and a partly covered pixel counts: a right edge of 161
    // gives 40.25, rounded up to 41 columns. From two rows on, the width is the image's 320, since
    // the rows must lie at their true distance in memory. In the third row of the table, 4 * 10 to
    // 4 * 240 becomes rows 10 to 240.
    const Case cases[] = {
        {"one row is only as wide as drawn", {0, 0, 4 * 40 + 1, 4}, {}, false, 41, 1, {0, 1}, {0, 0}},
        {"two rows take the image width", {0, 0, 4 * 40, 8}, {}, false, 320, 2, {0, 2}, {0, 0}},
        {"rows of a depth-tested pair", {0, 4 * 10, 4 * 320, 4 * 240}, {0, 4 * 20, 4 * 320, 4 * 100}, true, 320, 240,
         {10, 240}, {20, 100}},
        {"depth tested but never drawn", {0, 0, 4 * 320, 4 * 240}, {}, true, 320, 240, {0, 240}, {0, 0}},
    };
    for (const Case& c : cases) {
        // Framebuffers from the previous case have to go, or a larger one at the same address
        // could be found again and hide the size this case asks for.
        state->framebufferManager.framebuffers.clear();
        workload.reset();
        workload.addEntry(0x100000, 0, 2, 320, 0x200000);
        FramebufferPair& pair = workload.fbPairs[0];
        pair.colorRect = c.color;
        pair.depthRect = c.depth;
        pair.depthTested = c.depthUsed;
        FramebufferPairTargets t;
        ASSERT_TRUE(state->prepareFramebufferPair(0, t)) << c.name;
        ASSERT_NE(t.color, nullptr);
        EXPECT_EQ(t.color->width, c.colorWidth) << c.name;
        EXPECT_EQ(t.color->height, c.colorHeight) << c.name;
        EXPECT_EQ(t.colorRowStart, c.colorRows[0]) << c.name;
        EXPECT_EQ(t.colorRowEnd, c.colorRows[1]) << c.name;
        EXPECT_EQ(t.depthRowStart, c.depthRows[0]) << c.name;
        EXPECT_EQ(t.depthRowEnd, c.depthRows[1]) << c.name;
        // The entry names a depth address in each case, yet a depth target is expected only when
        // the pair was depth tested, even if no depth was drawn.
        EXPECT_EQ(t.depth != nullptr, c.depthUsed) << c.name;
        if (t.depth != nullptr) {
            EXPECT_EQ(t.depth->siz, 2);
            EXPECT_EQ(t.depth->usedAsDepth, 1);
        }
    }
    workload.reset();
    workload.addEntry(0x100000, 0, 2, 320, 0);
    FramebufferPairTargets t;
    EXPECT_FALSE(state->prepareFramebufferPair(0, t));  // nothing drawn
}

TEST_F(StateTest, AlphaCombinerInputs) {
    // Each selector field set to `selector`, the rest 0.
    const struct {
        // Inputs 0 to 3 stand for A, B, C and D, and `second` picks the cycle. The two command
        // words hold the selectors at different shifts: first-cycle A sits at bit 12 of the high
        // word, second-cycle A at bit 21 of the low word. The same selector can mean different
        // things: 6 gives code 8 for A but 7 for C.
        uint32_t input;
        bool second;
        uint32_t high, low;
        uint32_t expected;
    } cases[] = {
        {2, false, 0u << 9, 0, 6},          // C, first cycle, selector 0: LOD fraction
        {0, false, 6u << 12, 0, 8},         // A, first cycle, selector 6: one
        {0, false, 7u << 12, 0, 9},         // A, selector 7: zero
        {2, false, 6u << 9, 0, 7},          // C, selector 6: primitive LOD fraction
        {1, false, 0, 3u << 12, 3},         // B, first cycle: primitive
        {3, false, 0, 4u << 9, 4},          // D, first cycle: shade
        {0, true, 0, 5u << 21, 5},          // A, second cycle: environment
        {1, true, 0, 1u << 3, 1},           // B, second cycle: texel 0
        {2, true, 0, 0u << 18, 6},          // C, second cycle, selector 0
        {3, true, 0, 2u, 2},                // D, second cycle: texel 1
        {4, false, 0xFFFFFFFFu, 0xFFFFFFFFu, 9},  // no such input
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alphaCombinerInput(c.high, c.low, c.input, c.second), c.expected)
            << "input " << c.input << (c.second ? " second" : " first");
    }
}

TEST_F(StateTest, SetupTakesTheServicesAndSingleSamplesWithoutSampleLocations) {
    UserConfiguration config;
    config.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
    RendererState::External services;
    services.interpreter = interpreter.get();
    services.userConfig = &config;
    services.graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    // A leftover nonzero shift, so that the 0 expected below must have been written by setup.
    // Honouring the 4X request would have given 2.
    state->multisampleShift = 3;
    state->setup(services);
    // The state keeps the address and not a copy, so the configuration must outlive its use.
    EXPECT_EQ(state->ext.userConfig, &config);
    EXPECT_EQ(state->ext.graphicsAPI, UserConfiguration::GraphicsAPI::Vulkan);
    EXPECT_EQ(state->multisampleShift, 0);  // no device that can place samples
}

TEST(RendererStateSetup, MultisampleShiftOnlyForPowersOfTwoUpToEight) {
    // The second argument, 5, is the fallback and no valid result, so it marks refusal clearly: 8
    // is 1 << 3 and gives 3, while 3, 16 and 0 give 5.
    const struct {
        uint32_t count;
        int32_t expected;
    } cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {3, 5}, {16, 5}, {0, 5}};
    for (const auto& c : cases) EXPECT_EQ(RendererState::multisampleShiftFor(c.count, 5), c.expected) << c.count;
}

}  // namespace
}  // namespace gbitest
