// The debugger's picker, free camera, camera from a projection, statistics and highlight
// pass and the view the workloads carry, on synthetic frames; random frames through all of it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <SDL2/SDL_scancode.h>

#include <cmath>
#include <random>

#include "debugger_fixture.h"
#include "fuzz.h"
#include "imgui_driver.h"
#include "inspector/debugger.h"

namespace Prism {
namespace {

using debuggertest::FrameBuilder;
using debuggertest::randomFrame;
using inspectortest::ImGuiDriver;

// ImGui looks a popup up by name within the current window, so this has to be asked between the
// driver's begin and end.
bool popupOpen() { return ImGui::IsPopupOpen("##popupCallindices"); }

// A frame with a 3D triangle call (two triangles, both over (10, 10), depth `z`) in pair 0 and
// a rectangle over (10, 10) drawn after it in pair 1: two calls in the frame.
void rectangleOverTriangle(Workload& w, float z) {
    // Both triangles belong to one call and contain (10, 10), so a picker that listed triangles
    // instead of calls would return it twice. The rectangle covers pixels 8 to 12, given in
    // quarter pixels.
    FrameBuilder b(w);
    b.pair();
    b.projection(Projection::TypePerspective);
    b.triangles3D({{0, 0, z}, {40, 0, z}, {0, 40, z}, {0, 0, z}, {30, 0, z}, {0, 30, z}});
    b.pair();
    b.projection(Projection::TypeRectangle);
    b.rectangle(8 * 4, 8 * 4, 12 * 4, 12 * 4);
}

TEST(DebuggerPicker, OrdersNearestFirstAndListsEachCallOnce) {
    // The rectangle's depth is 0.5, so a triangle at 0.7 comes after it and one at 0.3 before it.
    // Triangle depths outside 0 to 1 drop the call from the list.
    struct Case {
        const char* name;
        float triangleDepth;
        std::vector<PickedCall> expected;
    } cases[] = {
        // The rectangle is the second of two calls: depth 1 - 1/2.
        {"rectangle nearer", 0.7f, {{1, 0, 0}, {0, 0, 0}}},
        {"triangle nearer", 0.3f, {{0, 0, 0}, {1, 0, 0}}},
        {"triangle depth beyond 1", 1.5f, {{1, 0, 0}}},
        {"triangle depth below 0", -0.1f, {{1, 0, 0}}},
    };
    ImGuiDriver driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workload w;
        rectangleOverTriangle(w, c.triangleDepth);
        DebuggerState state;
        // An entry no frame contains, which shows that a successful pick replaces the old list
        // instead of adding to it.
        state.pickedCalls = {{9, 9, 9}};
        // Picking opens a popup when it finds something, so it must run inside an ImGui frame.
        driver.begin();
        EXPECT_TRUE(pickDrawCalls(state, w, 10.0f, 10.0f));
        EXPECT_TRUE(popupOpen());
        driver.end();
        EXPECT_EQ(state.pickedCalls, c.expected);
    }
}

TEST(DebuggerPicker, EmptyPictureChangesNothing) {
    ImGuiDriver driver;
    Workload w;
    rectangleOverTriangle(w, 0.5f);
    DebuggerState state;
    // A miss must keep this earlier pick and open no popup; (200, 200) lies outside both shapes.
    state.pickedCalls = {{0, 0, 0}};
    driver.begin();
    EXPECT_FALSE(pickDrawCalls(state, w, 200.0f, 200.0f));
    EXPECT_FALSE(popupOpen());
    driver.end();
    EXPECT_EQ(state.pickedCalls, (std::vector<PickedCall>{{0, 0, 0}}));
}

TEST(DebuggerPicker, RectangleEdgesRoundAndInvertedRectangles) {
    Workload w;
    FrameBuilder b(w);
    b.pair();
    b.projection(Projection::TypeRectangle);
    b.rectangle(40, 40, 80, 80);   // 10..20 pixels
    b.rectangle(80, 80, 40, 40);   // inverted: never hit
    // Edges count as inside, and the results fit a point rounded to quarter pixels: 9.875 is 39.5
    // quarters and rounds to 40, the left edge, while 9.8 is 39.2 and rounds to 39. On the right
    // 20.2 is 80.8, which rounds to 81, past the edge at 80. The single hit at (15, 15) also shows
    // that the inverted rectangle isn't found.
    struct Case {
        float x, y;
        size_t hits;
    } cases[] = {{10.0f, 10.0f, 1}, {20.0f, 20.0f, 1}, {9.875f, 10.0f, 1}, {9.8f, 10.0f, 0}, {20.2f, 15.0f, 0}, {15.0f, 15.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(findDrawCallsAt(w, c.x, c.y).size(), c.hits);
    }
}

TEST(DebuggerPicker, IndicesOutsideTheirStreamsAreSkipped) {
    Workload w;
    FrameBuilder b(w);
    b.pair();
    b.projection(Projection::TypePerspective);
    DrawCall& faces = b.triangles3D({{0, 0, 0.5f}, {40, 0, 0.5f}, {0, 40, 0.5f}});
    // The first triangle of this call is valid. Its second one would read indices 3 to 5, which
    // belong to the next call and include the index broken below, and later ones run past the end.
    // The count is set before another call is added, as that may move this one.
    faces.triangleCount = 1000;  // past the face indices
    DrawCall& vertex = b.triangles3D({{0, 0, 0.5f}, {40, 0, 0.5f}, {0, 40, 0.5f}});
    w.faceIndices[vertex.indexStart3D + 1] = 99999;  // past the screen positions
    b.projection(Projection::TypeTriangle);
    DrawCall& raw = b.triangles2D({{0, 0, 0.5f}, {40, 0, 0.5f}, {0, 40, 0.5f}});
    // Only twelve floats are stored, so this start lies far beyond them, and the offset arithmetic
    // must not bring it back into range.
    raw.secondIndexStart = 0xFFFFFFF0u;
    const std::vector<DrawCallCandidate> found = findDrawCallsAt(w, 5.0f, 5.0f);
    // Only the first call's first triangle lies inside its streams.
    ASSERT_EQ(found.size(), 1u);
    // The broken triangles are skipped one by one: the call with too large a count is still found
    // through its valid triangle.
    EXPECT_EQ(found[0].call, 0u);
}

// One frame of the driver with the middle button held (or not) and keys down.
void dragFrame(ImGuiDriver& driver, DebuggerCamera& previous, DebuggerState& state, int32_t x, int32_t y, bool middle, int key) {
    // ImGui works out the state of buttons and keys when a frame starts. The inputs are therefore
    // set in one frame, which is ended at once, and the camera is updated in the next, where they
    // count as held.
    driver.begin();
    ImGuiIO& io = ImGui::GetIO();
    // The state of this frame's buttons and keys, read by the calls below.
    io.MouseDown[2] = middle;
    if (key >= 0) io.KeysDown[key] = true;
    ImGui::EndFrame();
    ImGui::NewFrame();
    // The last two arguments are the display size, 1000 by 500, by which the expected drags below
    // are scaled.
    updateFreeCamera(previous, state, x, y, 1000, 500);
    // Released again before the frame ends, so that a later drag with the same driver doesn't
    // start with this key or button held.
    if (key >= 0) io.KeysDown[key] = false;
    io.MouseDown[2] = false;
    driver.end();
}

TEST(DebuggerFreeCamera, DragsPanDollyAndTurn) {
    ImGuiDriver driver;
    // This is 199.8. A drag of 100 pixels over a width of 1000 is a tenth, so panning moves x by
    // 19.98; 50 over a height of 500 is also a tenth, and y moves by -19.98 because the mouse's y
    // grows downwards. With Ctrl the same drag moves only z, by 39.96.
    const float s = (1000.0f - 1.0f) / 5.0f;
    struct Case {
        const char* name;
        int key;
        int32_t dx, dy;
        float expectedTranslation[3];
    } cases[] = {
        {"pan", -1, 100, 50, {s * 0.1f, -s * 0.1f, 0.0f}},
        {"dolly", SDL_SCANCODE_LCTRL, 100, 50, {0.0f, 0.0f, s * 0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebuggerState state;
        state.freeCamera = true;
        state.inverseCamera = float4x4::identity();
        DebuggerCamera previous;
        // The movement is the difference from the remembered position, so starting at (200, 100)
        // makes the drag exactly dx and dy.
        previous.previousMouse[0] = 200;
        previous.previousMouse[1] = 100;
        driver.mouseX = 1390.0f;  // away from every window
        dragFrame(driver, previous, state, 200 + c.dx, 100 + c.dy, true, c.key);
        // The translation is in the last row of the matrix. For a pure translation the inverse is
        // the same row negated, which the second loop checks.
        for (int i = 0; i < 3; i++) EXPECT_NEAR(state.camera.m[3][i], c.expectedTranslation[i], 1e-3f);
        // The inverse view follows the view.
        for (int i = 0; i < 3; i++) EXPECT_NEAR(state.inverseCamera.m[3][i], -c.expectedTranslation[i], 1e-3f);
        // The position is stored after the drag, or the next frame would apply the same movement
        // again.
        EXPECT_EQ(previous.previousMouse[0], 200 + c.dx);
        EXPECT_EQ(previous.previousMouse[1], 100 + c.dy);
    }
}

TEST(DebuggerFreeCamera, AltAcrossTheWholeDisplayTurnsFiveRadians) {
    ImGuiDriver driver;
    DebuggerState state;
    state.freeCamera = true;
    state.inverseCamera = float4x4::identity();
    state.inverseCamera.m[3][0] = 7.0f;  // the camera's position stays
    DebuggerCamera previous;
    // The remembered position is left at its default, so the drag covers 1000 of 1000 pixels, a
    // full display width, and the angle is 5 radians. Alt turns the inverse view, where the
    // camera's orientation and position can be read directly.
    dragFrame(driver, previous, state, 1000, 0, true, SDL_SCANCODE_LALT);
    EXPECT_NEAR(state.inverseCamera.m[0][0], std::cos(5.0f), 1e-5f);
    EXPECT_NEAR(state.inverseCamera.m[0][2], std::sin(5.0f), 1e-5f);
    EXPECT_NEAR(state.inverseCamera.m[2][0], -std::sin(5.0f), 1e-5f);
    EXPECT_NEAR(state.inverseCamera.m[1][1], 1.0f, 1e-6f);
    // Exact equality, because a turn must leave the position row untouched and not merely bring it
    // back close to 7.
    EXPECT_EQ(state.inverseCamera.m[3][0], 7.0f);
    // The view is the inverse of the turned camera: V x W = identity.
    for (int i = 0; i < 4; i++) {
        // Multiplied out by hand, so a view left over from before the turn, or one with its
        // translation not rebuilt for the position at 7, would fail.
        for (int j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += state.camera.m[i][k] * state.inverseCamera.m[k][j];
            EXPECT_NEAR(sum, i == j ? 1.0f : 0.0f, 1e-4f);
        }
    }
}

TEST(DebuggerFreeCamera, WithoutTheCameraOrTheButtonOnlyTheMouseIsRemembered) {
    ImGuiDriver driver;
    // Both the camera mode and the middle button are needed to move; each row leaves one of them
    // out.
    struct Case {
        bool enabled, middle;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        DebuggerState state;
        state.freeCamera = c.enabled;
        const float4x4 before = state.camera;
        DebuggerCamera previous;
        dragFrame(driver, previous, state, 300, 200, c.middle, -1);
        // The matrices are compared byte by byte, so not even a tiny change is accepted.
        EXPECT_EQ(std::memcmp(&state.camera, &before, sizeof(before)), 0);
        // The mouse is followed even while nothing moves. Otherwise the first frame of the next
        // drag would jump by the whole distance travelled since the last one.
        EXPECT_EQ(previous.previousMouse[0], 300);
        EXPECT_EQ(previous.previousMouse[1], 200);
    }
}

TEST(DebuggerCameraFromProjection, NearFarAndFieldOfView) {
    // In the plain row the planes equal -4 / (-3 + -1) = 1 and -4 / (-3 - -1) = 2, and the field
    // of view is twice the arctangent of 1 / e5, a right angle. The other rows give degenerate
    // planes: near, far and field of view all end at their floors, even with e5 at 2, and no
    // infinity or NaN gets through.
    struct Case {
        const char* name;
        float e5, e10, e11, e14, e15;
        float nearPlane, farPlane, fieldOfView;
    } cases[] = {
        {"plain", 1.0f, -3.0f, -1.0f, -4.0f, 0.0f, 1.0f, 2.0f, 2.0f * std::atan(1.0f)},
        {"near below its floor", 2.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.00001f, 0.0001f, 0.01f},
        {"zero denominators", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.00001f, 0.0001f, 0.01f},
        {"all zero", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.00001f, 0.0001f, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workload w;
        FrameBuilder b(w);
        b.pair();
        // The projection uses transform 1, whose view is moved by -5, while view 0 stays the
        // identity. Reading the wrong entry would give 0 in the last checks.
        b.projection(Projection::TypePerspective, 1);
        w.viewTransforms.assign(2, float4x4::identity());
        w.viewTransforms[1].m[3][2] = -5.0f;
        w.projTransforms.assign(2, float4x4());
        // The sixteen floats are addressed as one run, row by row, so e[5] is m[1][1] and e[14] is
        // m[3][2].
        float* e = &w.projTransforms[1].m[0][0];
        e[5] = c.e5, e[10] = c.e10, e[11] = c.e11, e[14] = c.e14, e[15] = c.e15;
        DebuggerState state;
        // A leftover control value has to be cleared when the camera is taken from a projection.
        state.cameraControl = 3.0f;
        state.setCameraFromProjection(w, 0, 0);
        EXPECT_TRUE(state.freeCamera);
        EXPECT_EQ(state.cameraControl, 0.0f);
        EXPECT_FLOAT_EQ(state.nearPlane, c.nearPlane);
        EXPECT_FLOAT_EQ(state.farPlane, c.farPlane);
        EXPECT_FLOAT_EQ(state.fieldOfView, c.fieldOfView);
        EXPECT_EQ(state.camera.m[3][2], -5.0f);
        EXPECT_EQ(state.inverseCamera.m[3][2], 5.0f);
    }
}

TEST(DebuggerHighlight, PackingAndSeededColours) {
    EXPECT_EQ(packHighlightColor(0.5f, 0.5f, 0.5f, 0.5f), 0x7F7F7F7Fu);  // 127.5 -> 127
    // Red goes into the top byte and alpha into the lowest, so full red and blue at half alpha
    // read FF 00 FF 7F.
    EXPECT_EQ(packHighlightColor(1.0f, 0.0f, 1.0f, 0.5f), 0xFF00FF7Fu);
    EXPECT_EQ(hoverColor(), 0xFF00FF7Fu);
    EXPECT_EQ(packHighlightColor(2.0f, -1.0f, 0.25f, 0.75f), 0xFF0040BFu);  // clamped; 63.75 -> 64, 191.25 -> 191
    // The generator's first two values from the seed, worked out by hand.
    struct Case {
        uint32_t seed, transform, group;
    } cases[] = {{0, 0x0014937Fu, 0x7C1C007Fu}, {7, 0x0036587Fu, 0xE308007Fu}, {0xFFFFFFFFu, 0x0006807Fu, 0x5215007Fu}};
    for (const Case& c : cases) {
        // The two kinds can't be confused on screen: in these rows a transform colour has no red
        // and a group colour no blue. Both use the half alpha 7F, and the largest seed checks the
        // generator's arithmetic at the end of its range.
        EXPECT_EQ(transformColor(c.seed), c.transform) << c.seed;
        EXPECT_EQ(groupColor(c.seed), c.group) << c.seed;
    }
}

// Pair 0: a perspective projection with four calls (tiles all native, some, none, no tiles),
// each in its own transform group; pair 1 flagged for RDRAM synchronization; pair 2 last.
void highlightFrame(Workload& w) {
    FrameBuilder b(w);
    b.pair(0x1000, 0x2000);
    b.projection(Projection::TypePerspective);
    // The last row is never read, since the fourth call has no tiles.
    const uint32_t natives[4][2] = {{1, 2}, {1, 0}, {0, 0}, {0, 0}};
    const uint32_t tileCounts[4] = {2, 2, 2, 0};
    // The ids cover three treatments: the largest value gives a colour from the matrix index, 0
    // gives grey, and 9, used by two calls, gives both the same group colour.
    const uint32_t groupIds[4] = {0xFFFFFFFFu, 0, 9, 9};
    // Cleared so that the groups added below get the numbers 0 to 3, which the index table relies
    // on.
    w.matrixGroups.clear();
    for (uint32_t k = 0; k < 4; k++) {
        DrawCall& c = b.triangles3D({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        c.tileIndex = uint32_t(w.rdpTiles.size());
        c.tileCount = tileCounts[k];
        for (uint32_t t = 0; t < tileCounts[k]; t++) {
            w.rdpTiles.emplace_back();
            w.rdpTiles.back().nativeSampler = natives[k][t];
        }
        // The matrices start at 3, so call k looks up entry k + 3 of the index table, which holds
        // k. The first three entries are all 0, and using the call number instead of the matrix
        // number would send each call to group 0.
        c.minWorldMatrix = uint16_t(k + 3);
        w.matrixGroups.emplace_back();
        w.matrixGroups.back().id = groupIds[k];
    }
    w.worldGroupIndices = {0, 0, 0, 0, 1, 2, 3};
    b.pair(0x3000, 0x4000).needsFlush = 1;
    b.projection(Projection::TypeRectangle);
    // The triangle count is set by hand, so the frame totals 4 + 2 = 6 triangles in 5 calls.
    b.rectangle(0, 0, 4, 4).triangleCount = 2;
    b.pair(0x5000, 0x6000);
}

TEST(DebuggerHighlight, StatisticsAndColoursByView) {
    const uint32_t grey = packHighlightColor(0.25f, 0.25f, 0.25f, 0.5f);
    const uint32_t green = packHighlightColor(0.25f, 0.75f, 0.25f, 0.5f);
    const uint32_t blue = packHighlightColor(0.25f, 0.25f, 0.75f, 0.5f);
    const uint32_t red = packHighlightColor(0.75f, 0.25f, 0.25f, 0.5f);
    struct Case {
        const char* name;
        bool groups, natives;
        uint32_t expected[4];
    } cases[] = {
        {"no view", false, false, {0, 0, 0, 0}},
        {"native samplers", false, true, {green, blue, red, grey}},
        {"both: native samplers win", true, true, {green, blue, red, grey}},
        {"transform groups", true, false, {transformColor(3), grey, groupColor(9), groupColor(9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workload w;
        highlightFrame(w);
        // Old tags show that the pass overwrites them: with no view on they must become 0, not
        // stay as they were.
        for (DrawCall& call : w.fbPairs[0].projections[0].drawCalls) call.tag = 0x12345678u;
        w.fbPairs[1].projections[0].drawCalls[0].tag = 0x12345678u;
        DebuggerState state;
        state.viewTransformGroups = c.groups;
        state.viewNativeSamplers = c.natives;
        state.hovered = true;
        // The fourth call is hovered. The pass leaves its tag alone, so only the first three
        // expected colours are compared.
        state.hoveredCall = {0, 0, 3};
        const FrameStats stats = debuggerStatisticsPass(state, w);
        EXPECT_EQ(stats.drawCalls, 5u);
        EXPECT_EQ(stats.triangles, 6u);
        EXPECT_EQ(stats.framebufferPairs, 3u);
        // One comes from the flagged pair 1 and the other from pair 2, the last of the frame.
        EXPECT_EQ(stats.rdramSynchronizations, 2u);
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(w.fbPairs[0].projections[0].drawCalls[k].tag, c.expected[k]) << k;
        // The hovered call keeps its colour; a rectangle gets no transform-group colour.
        EXPECT_EQ(w.fbPairs[0].projections[0].drawCalls[3].tag, 0x12345678u);
        // The rectangle has no tiles, so the native sampler view paints it grey like the fourth
        // call.
        const uint32_t rectangle = c.natives ? grey : 0u;
        EXPECT_EQ(w.fbPairs[1].projections[0].drawCalls[0].tag, rectangle);
    }
}

TEST(DebuggerHighlight, ViewedImageAddress) {
    // With -1 no pair is viewed and the address set beforehand stays. Otherwise the pair's colour
    // address is taken, or its depth address when the depth buffer is viewed: pair 1 gives 0x3000
    // or 0x4000.
    struct Case {
        int32_t view;
        bool depth;
        uint32_t expected;
    } cases[] = {{-1, false, 0xAAAA}, {1, false, 0x3000}, {1, true, 0x4000}, {0, true, 0x2000}};
    for (const Case& c : cases) {
        Workload w;
        highlightFrame(w);
        DebuggerState state;
        state.highlightedFramebufferAddress = 0xAAAA;
        state.selectedFramebufferPair = c.view;
        state.viewDepthBuffer = c.depth;
        debuggerStatisticsPass(state, w);
        EXPECT_EQ(state.highlightedFramebufferAddress, c.expected) << c.view << " " << c.depth;
    }
}

TEST(DebuggerWorkloadView, StampedValuesAndCutOffs) {
    // Each matrix gets its marked value in a different cell, so copying one into the place of
    // another would be noticed.
    DebuggerState state;
    state.viewDepthBuffer = true;
    state.selectedFramebufferPair = 2;
    state.highlightedFramebufferAddress = 0x1234;
    state.selectedDrawCall = 3;
    state.interpolationWeight = 0.25f;
    state.freeCamera = true;
    state.camera.m[3][1] = 4.0f;
    state.inverseCamera.m[0][0] = 2.0f;
    state.cameraProjection.m[2][3] = -1.0f;
    state.fieldOfView = 1.5f;
    Workload w;
    stampDebuggerView(state, w.debuggerView);
    const DebuggerView& v = w.debuggerView;
    EXPECT_TRUE(v.viewDepthBuffer);
    EXPECT_EQ(v.viewFramebuffer, 2);
    EXPECT_EQ(v.viewedImageAddress, 0x1234u);
    EXPECT_EQ(v.viewDrawCall, 3);
    EXPECT_EQ(v.interpolationWeight, 0.25f);
    EXPECT_TRUE(v.freeCamera);
    EXPECT_EQ(v.cameraView.m[3][1], 4.0f);
    EXPECT_EQ(v.cameraInverseView.m[0][0], 2.0f);
    EXPECT_EQ(v.cameraProjection.m[2][3], -1.0f);
    EXPECT_EQ(v.fieldOfView, 1.5f);
    // Calls 0..3 and only pair 2.
    for (uint32_t n = 0; n < 6; n++) EXPECT_EQ(v.drawsCall(n), n <= 3) << n;
    for (uint32_t p = 0; p < 4; p++) EXPECT_EQ(v.drawsPair(p), p == 2) << p;
    // A view that was never stamped cuts nothing off.
    DebuggerView all;
    EXPECT_TRUE(all.drawsCall(1000000));
    EXPECT_TRUE(all.drawsPair(7));
    // Per pair, as the frame renderer asks: pairs of 2, 3 and 4 calls with view draw call 3.
    struct Limit {
        int32_t viewPair, viewCall;
        uint32_t limits[3];
    } limits[] = {
        {-1, -1, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {-1, 3, {4, 2, 0}},
        {-1, 1, {2, 0, 0}},
        {1, -1, {0, 0xFFFFFFFFu, 0}},
        {1, 3, {0, 2, 0}},
        {2, 3, {0, 0, 0}},
    };
    for (const Limit& l : limits) {
        DebuggerView view;
        view.viewFramebuffer = l.viewPair;
        view.viewDrawCall = l.viewCall;
        // The number of calls in the pairs before each one. View call 3 lets four calls through, 0
        // to 3, so the limits are 4 - 0 = 4, 4 - 2 = 2 and, as 5 is already past it, 0 instead of
        // a wrapped difference. The first limit isn't reduced to the pair's own two calls. A pair
        // that isn't viewed gets 0 whatever the call.
        const uint64_t before[3] = {0, 2, 5};
        for (uint32_t p = 0; p < 3; p++) EXPECT_EQ(view.pairCallLimit(p, before[p]), l.limits[p]) << l.viewPair << " " << l.viewCall << " " << p;
    }
}

TEST(DebuggerFuzz, RandomFramesThroughPickingAndTheHighlightPass) {
    kit::Fuzz fuzz(0x109D, 400);
    ImGuiDriver driver;
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        Workload w;
        randomFrame(w, fuzz.rng);
        DebuggerState state;
        state.viewNativeSamplers = fuzz.rng() % 2 != 0;
        state.viewTransformGroups = fuzz.rng() % 2 != 0;
        // The values run from -1, no pair, to 3. A random frame has at most three pairs, so 3 is
        // always past the end and the smaller ones often are.
        state.selectedFramebufferPair = int32_t(fuzz.rng() % 5) - 1;
        driver.begin();
        for (int p = 0; p < 8; p++) {
            // The remainder is made signed before 60 is taken off, which gives points from -60 to
            // 59: the vertices' range of -50 to 50 and a margin around it.
            pickDrawCalls(state, w, float(int(fuzz.rng() % 120) - 60), float(int(fuzz.rng() % 120) - 60));
        }
        const FrameStats stats = debuggerStatisticsPass(state, w);
        EXPECT_EQ(stats.framebufferPairs, w.fbPairCount);
        for (uint32_t p = 0; p < w.fbPairCount; p++) {
            // Each projection is tried, not only perspective ones, and many carry transform
            // indices beyond the matrices, which the camera code has to survive.
            for (uint32_t j = 0; j < w.fbPairs[p].projectionCount; j++) state.setCameraFromProjection(w, p, j);
        }
        // Many matrix entries are zero, and a division of zero by zero would leave a NaN here.
        EXPECT_FALSE(std::isnan(state.nearPlane) || std::isnan(state.farPlane) || std::isnan(state.fieldOfView));
        driver.end();
    }
}

}  // namespace
}  // namespace Prism
