// The debugger's views in the application's window on the test display (validation layers
// on): while paused the last workload is drawn and presented again and new graphics tasks draw
// nothing; a hovered call is drawn tinted, a viewed framebuffer is shown in place of the
// picture the video interface names, and the free camera draws the perspective projections. The window is read back, written as a picture and
// compared per console pixel with the raster model of the same frame.
#include <algorithm>
#include <string>

#include "console_records.h"
#include "gbi/command_handlers.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "inspector/debugger.h"
#include "renderer/application/live_application.h"
#include "picture.h"
#include "queues/workload_queue.h"
#include "raster_model.h"
#include "triangle_frame.h"

namespace livetest {
namespace {

// RGBA 5551 fills and their RGBA8 (red in the low byte).
constexpr uint16_t kBlue = 0x003F, kRed = 0xF801;
constexpr uint32_t kBlueRGBA = 0xFFFF0000u;
// A yellow fill over console pixels (16, 16)-(95, 79), its edges on pixel boundaries.
constexpr uint16_t kYellow = 0xFFC1;
constexpr uint32_t kYellowRGBA = 0xFF00FFFFu;
// The tint of a hovered call: magenta at half weight, 127.5 packed down to 127.
constexpr uint32_t kHoverTint = 0xFF00FF7Fu;

class DebuggerPicture : public LiveApplication {
protected:
    void SetUp() override {
        LiveApplication::SetUp();
        if (::testing::Test::IsSkipped()) return;
        start();
        if (::testing::Test::HasFatalFailure()) return;
        // The graphics tasks run under F3DEX2.
        gbi.kind = GBIKindF3DEX2;
        builtInCommandSets().setupRDPCommands(gbi, true);
        builtInCommandSets().setupFamily[GBIKindF3DEX2](gbi);
        app->interpreter->currentGBI = &gbi;
        app->rendererState->rsp->setGBI(&gbi);
        taskStartWith<F3DEX2::reset>(app->rendererState.get());
        setVI(pictureVI());
    }

    // Two framebuffer pairs: the triangle frame into its own image (pair 0), then the picture
    // the video interface shows filled with `shown` and the yellow rectangle (pair 1), and a
    // full sync.
    void writeTask(uint16_t shown) {
        uint8_t* m = memory.data();
        const uint32_t at = triangle_frame::writeFrame(m, triangle_frame::kLayout);
        records::words(m, at, {
            0xFF10013F, kPicture,                 // colour image: the shown picture
            0xE3000A01, 0x00300000,               // fill cycle
            0xF7000000, uint32_t(shown) << 16 | shown,
            0xF64FC3BC, 0x00000000,               // fill rectangle (0, 0)-(319, 239)
            0xF7000000, uint32_t(kYellow) << 16 | kYellow,
            0xF617C13C, 0x00040040,               // fill rectangle (16, 16)-(95, 79)
            0xE9000000, 0x00000000,               // full sync
            0xDF000000, 0x00000000,
        });
    }
    void runTask() { app->processDisplayLists(memory.data(), triangle_frame::kList, 0, true); }

    RendererState& state() { return *app->rendererState; }
    WorkloadQueue& queue() { return *state().ext.workloadQueue; }
    // The last workload once nothing works on it.
    Workload& settledWorkload() {
        queue().waitForProcessed(state().workloadCounter);
        queue().waitWhileProcessing();
        return queue().workloads[queue().lastWrittenIndex()];
    }

    // The expected window colour of each console pixel, 0 where it may be either side of an edge.
    using Model = std::vector<uint32_t>;
    // Console pixels of the window picture that differ from the model (-1: outside the window).
    int mismatches(const rhitest::WindowPicture& picture, const Model& model) const {
        const rhi::RenderViewport v = pictureViewport();
        int bad = 0;
        for (uint32_t y = 0; y < 240; y++) {
            for (uint32_t x = 0; x < 320; x++) {
                const uint32_t expected = model[size_t(y) * 320 + x];
                if (expected == 0) continue;
                const Point p = windowPoint(v, x, y);
                if (p.x >= picture.width || p.y >= picture.height) return -1;
                if (!rhitest::near(picture.at(p.x, p.y) | 0xFF000000u, expected, 2)) bad++;
            }
        }
        return bad;
    }
    rhitest::WindowPicture showing(const Model& model) {
        const rhitest::WindowPicture picture = capture([&](const rhitest::WindowPicture& p) { return mismatches(p, model) == 0; },
                                                       [&] { app->updateScreen(); });
        testkit::writeTestPicture(picture.pixels.data(), picture.width, picture.height, 1, true);
        return picture;
    }

    GBI gbi;
};

// The call of the frame's perspective projection: the triangle.
const DrawCall* triangleCall(const Workload& w, PickedCall& at) {
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        const FramebufferPair& pair = w.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            if (pair.projections[j].type != Projection::TypePerspective) continue;
            for (uint32_t k = 0; k < pair.projections[j].drawCallCount; k++) {
                const DrawCall& call = pair.projections[j].drawCalls[k];
                if (call.triangleCount != 1) continue;
                at = {p, j, k};
                return &call;
            }
        }
    }
    return nullptr;
}

TEST_F(DebuggerPicture, PausedTheLastWorkloadIsShownAgainWithTheHoveredCallTintedTheViewedFramebufferAndTheFreeCamera) {
    writeTask(kBlue);
    runTask();
    app->updateScreen();
    Model blue(320 * 240, kBlueRGBA);
    for (uint32_t y = 16; y < 80; y++) std::fill_n(blue.begin() + y * 320 + 16, 80, kYellowRGBA);
    const rhitest::WindowPicture shown = showing(blue);
    ASSERT_EQ(mismatches(shown, blue), 0);

    // Paused: a task that would fill the picture red draws nothing; the last workload runs
    // again under a new id and the window still shows it.
    state().debuggerState.paused = true;
    writeTask(kRed);
    const uint64_t before = state().workloadCounter;
    runTask();
    app->updateScreen();
    EXPECT_EQ(state().workloadCounter, before + 1);
    const rhitest::WindowPicture repeated = showing(blue);
    EXPECT_EQ(mismatches(repeated, blue), 0);

    // The triangle's call hovered and pair 0 viewed: only that pair is drawn again, its image
    // is shown in place of the video interface's, and the triangle carries the tint.
    Workload& w = settledWorkload();
    ASSERT_EQ(w.fbPairCount, 2u);
    PickedCall at;
    const DrawCall* found = triangleCall(w, at);
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(at.pair, 0u);
    DebuggerState& debugger = state().debuggerState;
    debugger.selectedFramebufferPair = 0;
    debugger.hovered = true;
    debugger.hoveredCall = at;
    debuggerStatisticsPass(debugger, w);
    EXPECT_EQ(debugger.highlightedFramebufferAddress, triangle_frame::kColorImage);
    w.fbPairs[at.pair].projections[at.projection].drawCalls[at.call].tag = hoverColor();

    // The model: the fill outside the triangle (moved `shift` console pixels right), inside it
    // the combiner's shade colour blended towards `highlight`; pixels near an edge are not
    // compared.
    rastermodel::Draw draw;
    std::memcpy(&draw.rp, &found->shaderDescription, sizeof(draw.rp));
    draw.params = w.rdpParams.at(found->callIndex);
    draw.fb.resolutionScale = {1.0f, 1.0f};
    const uint32_t shade = triangle_frame::shadeRGBA();
    const uint32_t fill = triangle_frame::fillRGBA();
    const auto triangleModel = [&](uint32_t highlight, float shift) {
        draw.highlightColor = highlight;
        rastermodel::Fragment f;
        f.smooth = {float(shade & 255u) / 255.0f, float((shade >> 8) & 255u) / 255.0f, float((shade >> 16) & 255u) / 255.0f, 1.0f};
        f.flat = f.smooth;
        Model model(320 * 240, 0);
        for (uint32_t y = 0; y < 240; y++) {
            for (uint32_t x = 0; x < 320; x++) {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                if (!triangle_frame::clearOfEdges(cx - shift, cy, 1.5f)) continue;
                if (!triangle_frame::inside(cx - shift, cy)) {
                    model[size_t(y) * 320 + x] = fill;
                    continue;
                }
                f.x = cx;
                f.y = cy;
                const rastermodel::PixelResult result = rastermodel::shade(draw, f);
                EXPECT_TRUE(result.written);
                model[size_t(y) * 320 + x] = rastermodel::blendInto(rastermodel::pipelineState(draw.rp), result, fill) | 0xFF000000u;
            }
        }
        return model;
    };
    const Model tinted = triangleModel(kHoverTint, 0.0f);
    const Model untinted = triangleModel(0, 0.0f);
    // The tint moves the shade colour: the model is not the untinted triangle.
    EXPECT_FALSE(rhitest::near(untinted[150 * 320 + 160], tinted[150 * 320 + 160], 8));
    const rhitest::WindowPicture viewed = showing(tinted);
    EXPECT_EQ(mismatches(viewed, tinted), 0);

    // The free camera taken from the triangle's projection draws the same picture; moved two
    // units right in view space (16 console pixels a unit at the triangle's distance), the
    // triangle moves 32 pixels right. Nothing is hovered any more.
    Workload& still = settledWorkload();
    debugger.hovered = false;
    debuggerStatisticsPass(debugger, still);
    debugger.setCameraFromProjection(still, at.pair, at.projection);
    ASSERT_TRUE(debugger.freeCamera);
    const rhitest::WindowPicture sameView = showing(untinted);
    EXPECT_EQ(mismatches(sameView, untinted), 0);
    settledWorkload();
    debugger.camera.m[3][0] += 2.0f * debugger.camera.m[3][3];
    const Model moved = triangleModel(0, 32.0f);
    const rhitest::WindowPicture movedView = showing(moved);
    EXPECT_EQ(mismatches(movedView, moved), 0);

    // No pair viewed, the free camera off: the video interface's picture again.
    Workload& again = settledWorkload();
    debugger.selectedFramebufferPair = -1;
    debugger.freeCamera = false;
    debuggerStatisticsPass(debugger, again);
    EXPECT_FALSE(debugger.hasSelection());
    const rhitest::WindowPicture whole = showing(blue);
    EXPECT_EQ(mismatches(whole, blue), 0);
}

}  // namespace
}  // namespace livetest
