// The debugger tab built with a headless ImGui context over synthetic frames: the view
// switches and statistics, the list headers, the VI lines, warning jumps, the picked-call
// popup and the pair tree it opens, hover tints, one call's contents and its dumps; random
// frames with every node open.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugger_fixture.h"
#include "framebuffers/framebuffer_manager.h"
#include "fuzz.h"
#include "imgui_driver.h"
#include "inspector/debugger.h"
#include "inspector/editor_widgets.h"
#include "vi/vi.h"

namespace Prism {
namespace {

using debuggertest::FrameBuilder;
using editor::WidgetRecord;
using inspectortest::ImGuiDriver;

// Tests fill in `w` and `state`, draw with `frame()`, then read the widgets that the driver
// recorded for that frame. The workload, the tab's state and the dialog answers are kept from one
// frame to the next, so a test can build up a situation over several frames.
class DebuggerWindow : public ::testing::Test {
protected:
    // The dialog table is shared beyond this fixture, and the lambda from `saveAnswers` captures
    // `this`. Without this reset a later test could call into a destroyed fixture.
    void TearDown() override { editor::dialogs().saveFile = savedSave_; }

    // One inspector frame: the popup, then the tab's contents in a tall window.
    void frame() {
        driver.begin();
        // ImGui hashes a popup's name with the current ID stack, so the request is made outside
        // any window, at the same level as the `drawCallIndicesPopup` call. The flag is cleared
        // right after, which makes it a single request.
        if (openPopup) ImGui::OpenPopup("##popupCallindices");
        openPopup = false;
        popupAnswer = drawCallIndicesPopup(state, w);
        // Position and size are forced each frame, so widget coordinates stay stable between the
        // frame that locates a widget and the one that points the mouse at it.
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1380.0f, 1780.0f), ImGuiCond_Always);
        ImGui::Begin("Game editor");
        // `createPreset` holds the answer of one frame only. A click may span several frames, so
        // `created` keeps any true answer that a later frame would otherwise wipe.
        createPreset = false;
        drawDebugger(state, vi, w, manager, nullptr, key, createPreset);
        created = created || createPreset;
        ImGui::End();
        driver.end();
    }
    // The closure captures the fixture by pointer and draws one more frame on each call, which is
    // how `driver.click` advances the interface.
    std::function<void()> frames() {
        return [this] { frame(); };
    }
    // Opens the path to a call through a jump, then lets the tree settle.
    void jumpTo(uint32_t pair, uint32_t projection, uint32_t call) {
        // Only the three path indices are written here. `targetTile` and `targetLoadOperation`
        // keep what the test put there, so a test can choose a tile first and then jump to its
        // call.
        state.targetPair = pair;
        state.targetProjection = projection;
        state.targetCall = call;
        state.jumpRequested = true;
        frame();
        frame();
    }
    // Replaces the native save dialog with one that records its filters, counts the request and
    // returns a fixed answer. An empty path plays the part of a cancelled dialog.
    void saveAnswers(std::filesystem::path answer) {
        editor::dialogs().saveFile = [this, answer](const std::vector<FileFilter>& filters) {
            saveFilters = filters;
            saveAsked++;
            return answer;
        };
    }

    ImGuiDriver driver;
    Workload w;
    DebuggerState state;
    VI vi;
    // Null unless a test supplies one. It does not own the manager, so a local one has to live as
    // long as frames are drawn with it.
    FramebufferManager* manager = nullptr;
    DrawCallKey key;
    bool createPreset = false, created = false, popupAnswer = false, openPopup = false;
    std::vector<FileFilter> saveFilters;
    int saveAsked = 0;

private:
    // The default initialiser runs at construction, before a test body can call `saveAnswers`, so
    // it holds the hook that was there before.
    std::function<std::filesystem::path(const std::vector<FileFilter>&)> savedSave_ = editor::dialogs().saveFile;
};

TEST_F(DebuggerWindow, EmptyFrame) {
    // Index 4 points past an empty list of pairs. Drawing has to drop it to -1, the value for no
    // selection, which also leaves the depth check box disabled.
    state.selectedFramebufferPair = 4;
    frame();
    EXPECT_EQ(state.selectedFramebufferPair, -1);
    const WidgetRecord* depth = driver.find("View Depth Buffer", "check box");
    ASSERT_NE(depth, nullptr);
    EXPECT_TRUE(depth->disabled);
    for (const char* line : {"Frame stats", "Draw calls: 0", "Triangles: 0", "Framebuffer Pairs: 0", "RDRAM Synchronizations: 0"}) {
        EXPECT_TRUE(driver.shows(line)) << line;
    }
    // The VI header is there even for an empty frame, while the headers in the loop below need
    // entries in their lists.
    EXPECT_NE(driver.find("VI", "header"), nullptr);
    for (const char* header : {"Warnings", "S2D Commands", "Fog", "Lights", "LookAt", "Modify"}) {
        EXPECT_EQ(driver.find(header, "header"), nullptr) << header;
    }
    // The pause button and F4's button toggle.
    ASSERT_TRUE(driver.click(frames(), "Pause (F4)", "button"));
    EXPECT_TRUE(state.paused);
    frame();
    EXPECT_NE(driver.find("Resume (F4)", "button"), nullptr);
}

TEST_F(DebuggerWindow, ListHeadersAppearWithTheirLists) {
    w.fogs.push_back({2.0f, 0.5f});
    w.lights.emplace_back();
    w.lookAts.emplace_back();
    // Entries come in twos: a packed word, then the raw value. The packed word here is 15, where
    // the low bit picks Z and the rest, 15 >> 1, gives the 7 shown as "#7".
    w.modifyPositions = {(7u << 1) | 1u, 99u};
    w.messages.push_back({"a warning", 0, 0});
    w.s2dCommands.push_back(DrawCallCapture{0, 0, 0, 1, 0xAB});
    frame();
    for (const char* header : {"Warnings", "S2D Commands", "Fog", "Lights", "LookAt", "Modify"}) {
        EXPECT_NE(driver.find(header, "header"), nullptr) << header;
    }
    // The header has to be opened first, since a closed one does not submit its lines.
    ASSERT_TRUE(driver.click(frames(), "Fog", "header"));
    EXPECT_TRUE(driver.shows("Fog #0: Mul 2.000000 Offset 0.500000"));
    ASSERT_TRUE(driver.click(frames(), "Modify", "header"));
    EXPECT_TRUE(driver.shows("Modify Z"));
    EXPECT_TRUE(driver.shows("#7: 99 (Raw value)"));
}

TEST_F(DebuggerWindow, ViewSwitchesOnAFrame) {
    FrameBuilder b(w);
    b.pair(0x100, 0x200);
    b.projection(Projection::TypeRectangle);
    b.rectangle(0, 0, 4, 4).triangleCount = 2;
    b.rectangle(0, 0, 4, 4).triangleCount = 2;
    state.selectedFramebufferPair = 0;
    state.viewDepthBuffer = true;
    // Lies beyond the two calls of the frame on purpose, to show that drawing clamps it to 2.
    state.selectedDrawCall = 9;
    frame();
    EXPECT_FALSE(driver.find("View Depth Buffer", "check box")->disabled);
    // The pair was built with 0x100 and 0x200. With the depth view on, the highlight takes the
    // second address.
    EXPECT_EQ(state.highlightedFramebufferAddress, 0x200u);
    // The cut-off stops at the frame's call count, which draws every call.
    EXPECT_EQ(state.selectedDrawCall, 2);
    // The clamped cut-off is carried into the view, where a cut-off of 2 still lets calls 0 and 1
    // through.
    DebuggerView view;
    stampDebuggerView(state, view);
    EXPECT_TRUE(view.drawsCall(0) && view.drawsCall(1));
    EXPECT_TRUE(driver.shows("Draw calls: 2"));
    EXPECT_TRUE(driver.shows("Triangles: 4"));
}

TEST_F(DebuggerWindow, FreeCameraFromTheLastPerspectiveProjection) {
    // Each pair holds a rectangle projection, then one using transform `p`, then one using
    // transform 2. The expected -2 belongs to transform 1, the first perspective projection of the
    // last pair; -1 would mean the first pair was used and -3 the second perspective projection of
    // a pair.
    struct Case {
        const char* name;
        bool perspectives;
        float expectedZ;
    } cases[] = {{"two pairs with perspectives", true, -2.0f}, {"no perspective", false, 42.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w = Workload();
        state = DebuggerState();
        // A marker value: if no perspective projection is found, switching the free camera on must
        // leave the matrix as it was, so 42 survives.
        state.camera.m[3][2] = 42.0f;
        FrameBuilder b(w);
        const uint32_t type = c.perspectives ? Projection::TypePerspective : Projection::TypeOrthographic;
        for (uint32_t p = 0; p < 2; p++) {
            b.pair();
            b.projection(Projection::TypeRectangle, 0);
            b.projection(type, p);
            b.projection(type, 2);
        }
        // Each transform gets its own Z translation, so the camera's value alone tells which one
        // was copied.
        w.viewTransforms.assign(3, float4x4::identity());
        w.viewTransforms[0].m[3][2] = -1.0f;
        w.viewTransforms[1].m[3][2] = -2.0f;
        w.viewTransforms[2].m[3][2] = -3.0f;
        w.projTransforms.assign(3, float4x4::identity());
        frame();
        ASSERT_TRUE(driver.click(frames(), "Free Camera Enabled", "check box"));
        EXPECT_TRUE(state.freeCamera);
        EXPECT_EQ(state.camera.m[3][2], c.expectedZ);
    }
}

TEST_F(DebuggerWindow, WarningJumps) {
    FrameBuilder b(w);
    b.pair();
    b.projection(Projection::TypePerspective);
    b.call();
    DrawCall& second = b.call();
    // The ranges are half open: loads 4 and 5 belong to this call and 6 does not; tiles 10 to 12
    // belong and 13 does not. The cases test the last index inside and the first one outside.
    second.loadOperationIndex = 4;
    second.loadOperationCount = 2;
    second.tileIndex = 10;
    second.tileCount = 3;
    b.projection(Projection::TypeRectangle);
    b.call();
    DrawCall& blended = b.call();
    // The middle number of a warning says what its index refers to: 0 a load operation, 1 a tile,
    // 2 a draw call's own index. `load` and `tile` are the values expected in the state
    // afterwards.
    struct Case {
        const char* name;
        WorkloadMessage warning;
        bool jumps;
        PickedCall target;
        int32_t load, tile;
    } cases[] = {
        {"load in range", {"", 0, 5}, true, {0, 0, 1}, 5, -7},
        {"load in no range", {"", 0, 6}, false, {9, 9, 9}, -7, -7},
        {"tile in range", {"", 1, 12}, true, {0, 0, 1}, -7, 12},
        {"tile in no range", {"", 1, 13}, false, {9, 9, 9}, -7, -7},
        {"draw call", {"", 2, blended.callIndex}, true, {0, 1, 1}, -1, -1},
        {"draw call not in the frame", {"", 2, 77}, false, {9, 9, 9}, -7, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebuggerState s;
        // Values that no successful jump here produces, so an untouched field can be told from a
        // written one. A load or tile jump leaves the other field at -7, a draw call jump resets
        // both to -1, and a failed lookup changes nothing.
        s.targetPair = s.targetProjection = s.targetCall = 9;
        s.targetLoadOperation = s.targetTile = -7;
        jumpToWarning(s, w, c.warning);
        EXPECT_EQ(s.jumpRequested, c.jumps);
        EXPECT_EQ((PickedCall{s.targetPair, s.targetProjection, s.targetCall}), c.target);
        EXPECT_EQ(s.targetLoadOperation, c.load);
        EXPECT_EQ(s.targetTile, c.tile);
    }
}

TEST(DebuggerVI, RegisterLines) {
    VI vi;
    // Packs four fields: type 2 in the lowest bits, the gamma flag at bit 3, anti-aliasing mode 1
    // from bit 8 and pixel advance 5 from bit 12.
    vi.status = 2 | (1u << 3) | (1u << 8) | (5u << 12);
    vi.origin = 0x1234;
    // Each field gets a different value, so a wrong shift shows up as a wrong number: 57 from bit
    // 0, 34 from bit 8, 5 from bit 16 and 62 from bit 20.
    vi.burst = 57u | (34u << 8) | (5u << 16) | (62u << 20);
    vi.hSync = 3093u | (21u << 16);
    vi.leap = (3093u << 16) | 3105u;
    // Start sits in the upper half and end in the lower, as in the two vertical registers below.
    vi.hStart = (108u << 16) | 748u;
    vi.vStart = (37u << 16) | 511u;
    vi.vBurst = (14u << 16) | 516u;
    // The low half is a step in 1/1024 units and is shown inverted: 1024 / 512 = 2.0. The high
    // half is an offset shown directly: 256 / 1024 = 0.25.
    vi.xScale = 512u | (256u << 16);
    vi.yScale = 1024u;
    const std::vector<TextLine> lines = viRegisterLines(vi);
    // Looks for an exact match of indent and text anywhere in the list, so the order of the lines
    // is not checked.
    const auto has = [&lines](int indent, const std::string& text) {
        return std::find(lines.begin(), lines.end(), TextLine{indent, text}) != lines.end();
    };
    const std::pair<int, const char*> expected[] = {
        {1, "Type: 16_BIT"}, {1, "Gamma Correction Enable: 1"}, {1, "Anti-Aliasing Mode: RESAMP_FETCH_IF_NEEDED"},
        {1, "Pixel Advance: 5"}, {0, "Origin: 4660 / 0x1234"}, {1, "H Sync Width: 57"}, {1, "Color Width: 34"},
        {1, "V Sync Width: 5"}, {1, "Color Start: 62"}, {1, "H Sync: 3093"}, {1, "Leap: 21"}, {1, "Leap A: 3093"},
        {1, "Leap B: 3105"}, {1, "H Start: 108"}, {1, "H End: 748"}, {1, "V Start: 37"}, {1, "V End: 511"},
        {0, "V Burst:"}, {1, "V Burst Start: 14"}, {1, "V Burst End: 516"}, {1, "X Scale: 2.000000"},
        {1, "X Offset: 0.250000"}, {1, "Y Scale: 1.000000"}, {1, "Y Offset: 0.000000"},
    };
    for (const auto& [indent, text] : expected) EXPECT_TRUE(has(indent, text)) << text;
}

// Pair 0 (colour image changed) with a perspective call; pair 1 (all lists done) with a
// rectangle call and a 2D triangle call.
void treeFrame(Workload& w) {
    FrameBuilder b(w);
    b.pair(0x100, 0x200).endReason = 3;
    b.projection(Projection::TypePerspective);
    b.triangles3D({{0, 0, 0.5f}, {10, 0, 0.5f}, {0, 10, 0.5f}});
    b.pair(0x300, 0x400).endReason = 5;
    b.projection(Projection::TypeRectangle);
    DrawCall& rect = b.rectangle(32, 32, 48, 48);
    // Steps have 10 fraction bits, so 1024 is 1.0. The next one, 0xFC00, is -1024 as a signed
    // 16-bit number and therefore -1.0.
    rect.rectStepS = 1024;
    rect.rectStepT = 0xFC00;
    b.projection(Projection::TypeTriangle);
    b.triangles2D({{0, 0, 0.5f}, {10, 0, 0.5f}, {0, 10, 0.5f}});
}

// Each pair of `treeFrame` has its own flush reason, so these two lines serve as signs of which
// pair is open.
const char* const kChangedReason = "Flush Reason: The color image was changed.";
const char* const kDoneReason = "Flush Reason: All display lists were processed.";

TEST_F(DebuggerWindow, PickedCallPopupJumpsIntoTheTree) {
    treeFrame(w);
    // Pair 0 is opened first, so that the later jump has something to close.
    jumpTo(0, 0, 0);
    EXPECT_TRUE(driver.shows(kChangedReason));
    // Only {1, 1, 0} exists. Pair 1's rectangle projection has no call 5, there is no pair 3, and
    // pair 1 has no projection 2. Picks can outlive the frame they came from, so the popup must
    // skip such entries.
    state.pickedCalls = {{1, 0, 5}, {1, 1, 0}, {3, 0, 0}, {1, 2, 0}};
    openPopup = true;
    frame();
    frame();
    const std::string label = "Framebuffers #1 - Triangle #1 - Call #0";
    ASSERT_NE(driver.find(label, "selectable"), nullptr);
    int listed = 0;
    for (const WidgetRecord& r : driver.widgets) listed += r.kind == "selectable";
    EXPECT_EQ(listed, 1);  // the stale ones are not listed
    // Hovering a line tints its call and names it the hovered call.
    driver.mouseX = (driver.find(label)->x0 + driver.find(label)->x1) / 2.0f;
    driver.mouseY = (driver.find(label)->y0 + driver.find(label)->y1) / 2.0f;
    frame();
    EXPECT_TRUE(state.hovered);
    EXPECT_EQ(state.hoveredCall, (PickedCall{1, 1, 0}));
    // The tint is written into the workload's own call, not just into the tab's state.
    EXPECT_EQ(w.fbPairs[1].projections[1].drawCalls[0].tag, hoverColor());
    // `popupAnswer` is overwritten by every frame, so the lambda gathers it over all the frames
    // the click takes.
    bool answered = false;
    ASSERT_TRUE(driver.click([&] { frame(); answered = answered || popupAnswer; }, label, "selectable"));
    EXPECT_TRUE(answered);
    EXPECT_EQ((PickedCall{state.targetPair, state.targetProjection, state.targetCall}), (PickedCall{1, 1, 0}));
    EXPECT_EQ(state.targetTile, -1);
    EXPECT_FALSE(state.jumpRequested);  // consumed by the tab
    frame();
    // Pair 1, its triangle projection and call are open; pair 0 closed; the popup gone.
    EXPECT_TRUE(driver.shows(kDoneReason));
    EXPECT_FALSE(driver.shows(kChangedReason));
    EXPECT_NE(driver.find("Triangle contents", "tree node"), nullptr);
    EXPECT_FALSE(driver.shows("Face Indices Start: 0"));
    // `rfind` with position 0 matches only at the start of a label, so this fails if the contents
    // of pair 1's rectangle call are open too.
    for (const WidgetRecord& r : driver.widgets) EXPECT_NE(r.label.rfind("Rect: ", 0), 0u) << r.label;
    EXPECT_EQ(driver.find(label, "selectable"), nullptr);
    EXPECT_TRUE(state.pickedCalls.empty());
}

TEST_F(DebuggerWindow, HoveredHeadersTintTheirCalls) {
    treeFrame(w);
    // Hovering a header tints all the calls beneath it: a pair reaches both of its calls, while a
    // projection or call header reaches one. The untinted entries also prove that the tint of the
    // previous case was cleared.
    struct Case {
        const char* header;
        uint32_t open[3];  // jump target first, to show the header
        bool tinted[3];    // pair 0's call, pair 1's rectangle, pair 1's triangle
    } cases[] = {
        {"Framebuffers #1", {0, 0, 0}, {false, true, true}},
        {"Rectangle #0", {1, 0, 0}, {false, true, false}},
        {"Triangle #1", {1, 0, 0}, {false, false, true}},
        {"Call #0", {0, 0, 0}, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        jumpTo(c.open[0], c.open[1], c.open[2]);
        const WidgetRecord* h = driver.find(c.header, "header");
        ASSERT_NE(h, nullptr);
        // Aims near the left end of the header, at mid height.
        driver.mouseX = h->x0 + 40.0f;
        driver.mouseY = (h->y0 + h->y1) / 2.0f;
        frame();
        frame();
        const DrawCall* calls[3] = {&w.fbPairs[0].projections[0].drawCalls[0], &w.fbPairs[1].projections[0].drawCalls[0],
                                    &w.fbPairs[1].projections[1].drawCalls[0]};
        for (int i = 0; i < 3; i++) EXPECT_EQ(calls[i]->tag, c.tinted[i] ? hoverColor() : 0u) << i;
        // Parks the mouse outside the 1380 by 1780 window, so the next case's jump is drawn with
        // nothing hovered.
        driver.mouseX = 1390.0f;
        driver.mouseY = 1790.0f;
    }
}

TEST_F(DebuggerWindow, RectangleCallContentsAndItsKey) {
    treeFrame(w);
    DrawCall& rect = w.fbPairs[1].projections[0].drawCalls[0];
    rect.tileIndex = 0;
    rect.tileCount = 3;
    // Tile 1 keeps its default hash, which must arrive in the key as 0 between the two that are
    // set.
    w.drawCallTiles.resize(3);
    w.drawCallTiles[0].textureHash = 0xAB;
    w.drawCallTiles[2].textureHash = 0xCD;
    rect.combine = 0x1111222233334444ull;
    rect.otherMode = 0x5555666677778888ull;
    rect.geometryMode = 0x99;
    // Sets two change bits. The contents are expected to list one change by name, "Combine", and
    // one as "Unknown".
    rect.attributeChanges = (1u << 7) | (1u << 3);
    jumpTo(1, 0, 0);
    // Rectangle coordinates are in quarter pixels: 32 / 4 = 8.00 and 48 / 4 = 12.00.
    EXPECT_TRUE(driver.shows("Rect: 32 32 48 48 (8.00 8.00 12.00 12.00)"));
    EXPECT_TRUE(driver.shows("Dsdx: 1024 (1.000000)"));
    // The raw value is printed unsigned, but converted as signed: 64512 - 65536 = -1024, and -1024
    // / 1024 = -1.0.
    EXPECT_TRUE(driver.shows("Dtdy: 64512 (-1.000000)"));
    EXPECT_TRUE(driver.shows("Draw Attributes Changed"));
    EXPECT_TRUE(driver.shows("Combine"));
    EXPECT_TRUE(driver.shows("Unknown"));
    EXPECT_FALSE(driver.shows("Face Indices Start: 0"));
    ASSERT_TRUE(driver.click(frames(), "Create draw call mod", "button"));
    EXPECT_TRUE(created);
    // The key has eight hash slots. The call's three tiles fill the first ones in order and the
    // rest must be 0.
    const uint64_t hashes[8] = {0xAB, 0, 0xCD, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; i++) EXPECT_EQ(key.tmemHashes[i], hashes[i]) << i;
    // The 64-bit modes are split into halves: L takes the lower 32 bits and H the upper.
    EXPECT_EQ(key.combineL, 0x33334444u);
    EXPECT_EQ(key.combineH, 0x11112222u);
    EXPECT_EQ(key.otherModeL, 0x77778888u);
    EXPECT_EQ(key.otherModeH, 0x55556666u);
    EXPECT_EQ(key.geometryMode, 0x99u);
}

TEST_F(DebuggerWindow, TileLinesAndTileCopies) {
    treeFrame(w);
    DrawCall& call = w.fbPairs[0].projections[0].drawCalls[0];
    call.tileIndex = 0;
    call.tileCount = 2;
    w.drawCallTiles.resize(2);
    w.drawCallTiles[0].minS = 1, w.drawCallTiles[0].minT = 2, w.drawCallTiles[0].maxS = 30, w.drawCallTiles[0].maxT = 40;
    // Minimum S of 10 lies above maximum S of 5. For such a range the tab must leave out the
    // texture coordinate lines, which the count of 0 below checks.
    w.drawCallTiles[1].minS = 10, w.drawCallTiles[1].maxS = 5;  // inverted
    w.drawCallTiles[1].minT = 0, w.drawCallTiles[1].maxT = 5;
    w.drawCallTiles[1].fromFramebuffer = 1;
    // For a tile that comes from a framebuffer, this hash is the id used to look up its tile copy.
    w.drawCallTiles[1].textureHash = 77;
    FramebufferManager fm;
    manager = &fm;
    // Set before the jump, as `jumpTo` does not touch it. The jump then opens this tile below the
    // call.
    state.targetTile = 0;
    jumpTo(0, 0, 0);
    EXPECT_TRUE(driver.shows("Min Texcoord: 1 2"));
    EXPECT_TRUE(driver.shows("Max Texcoord: 30 40"));
    state.targetTile = 1;
    jumpTo(0, 0, 0);
    EXPECT_FALSE(driver.shows("Min Texcoord: 1 2"));
    EXPECT_EQ(driver.count("Min Texcoord: 10 0"), 0);
    EXPECT_NE(driver.find("Dump TMEM", "button"), nullptr);
    // The manager holds no copy 77 yet, so the lookup finds nothing and no node may appear.
    EXPECT_EQ(driver.find("Tile Copy ID 77", "tree node"), nullptr);
    // A known copy is shown under its id.
    fm.tileCopies[77].id = 77;
    fm.tileCopies[77].address = 0x8000;
    // No new jump is needed: tile 1 is still open, and the lookup is repeated on each draw.
    frame();
    EXPECT_NE(driver.find("Tile Copy ID 77", "tree node"), nullptr);
}

TEST(DebuggerCallValues, FillColourAndReplacementShift) {
    // With `siz` 3 the word is four bytes, red first: FF, 80, 40, 00. With `siz` 2 only the lower
    // 16 bits count, as 5 bits per colour and 1 of alpha: 0xF801 is red 31 and alpha 1, and 31
    // widens to (31 << 3) | (31 >> 2) = 255.
    struct Fill {
        uint32_t word, siz;
        float4 expected;
    } fills[] = {
        {0xFF804000u, 3, {1.0f, 128 / 255.0f, 64 / 255.0f, 0.0f}},
        {0x0000F801u, 2, {1.0f, 0.0f, 0.0f, 1.0f}},
        {0xFFFF0842u, 2, {8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 0.0f}},  // 1 in each 5-bit field: (1 << 3) | 0
        {0x0000FFFFu, 2, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Fill& f : fills) {
        const float4 c = decodeFillColor(f.word, f.siz);
        EXPECT_FLOAT_EQ(c.x, f.expected.x) << std::hex << f.word;
        EXPECT_FLOAT_EQ(c.y, f.expected.y) << std::hex << f.word;
        EXPECT_FLOAT_EQ(c.z, f.expected.z) << std::hex << f.word;
        EXPECT_FLOAT_EQ(c.w, f.expected.w) << std::hex << f.word;
    }
    // A 2 in the field at bit 20 gives no shift, even with the field at bit 12 set. With 0 or 1
    // there, a 2 or 3 at bit 12 gives a shift of 2, and a 0 gives none.
    struct Shift {
        uint32_t otherModeH, expected;
    } shifts[] = {{(2u << 20) | (2u << 12), 0}, {(0u << 20) | (2u << 12), 2}, {(1u << 20) | (0u << 12), 0}, {(1u << 20) | (3u << 12), 2}};
    for (const Shift& s : shifts) EXPECT_EQ(replacementShift(s.otherModeH), s.expected) << std::hex << s.otherModeH;
}

TEST_F(DebuggerWindow, ShaderDumpsThroughTheSaveDialog) {
    treeFrame(w);
    DrawCall& call = w.fbPairs[0].projections[0].drawCalls[0];
    // The dump writes these as decimal literals, so 0xABC is looked for as 2748U.
    call.shaderDescription.ccL = 0xABC;
    call.shaderDescription.omH = 77;
    jumpTo(0, 0, 0);
    // The process id in the name keeps test processes running side by side out of each other's
    // folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("morva-debugger-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    struct Case {
        const char* button;
        const char* entry;
    } cases[] = {{"Dump Pixel Shader", "PSMain"}, {"Dump Vertex Shader", "VSMain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const std::filesystem::path target = folder / "shader.hlsl";
        {
            // The inner scope closes the stream, so the old text is on disk before the dump
            // starts. A dump that did not truncate the file would leave some of it behind, and the
            // search for "older" would find it.
            std::ofstream old(target);
            old << "an older and much longer text that must not survive the dump";
        }
        saveAnswers(target);
        ASSERT_TRUE(driver.click(frames(), c.button, "button"));
        EXPECT_EQ(saveAsked, 1);
        ASSERT_EQ(saveFilters.size(), 1u);
        EXPECT_EQ(saveFilters[0].name, "HLSL");
        EXPECT_EQ(saveFilters[0].pattern, "hlsl");
        const std::string text = read(target);
        EXPECT_NE(text.find(c.entry), std::string::npos);
        EXPECT_NE(text.find("rp.ccL = 2748U;"), std::string::npos);
        EXPECT_NE(text.find("rp.omH = 77U;"), std::string::npos);
        EXPECT_EQ(text.find("older"), std::string::npos);
        // Back to zero, so each round can expect exactly one request.
        saveAsked = 0;
    }
    // A cancel writes nothing; a path that cannot be written is passed over in silence.
    for (const std::filesystem::path& answer : {std::filesystem::path(), folder / "missing" / "x.hlsl"}) {
        saveAnswers(answer);
        ASSERT_TRUE(driver.click(frames(), "Dump Pixel Shader", "button"));
        EXPECT_EQ(saveAsked, 1);
        saveAsked = 0;
    }
    // The failed write must not have created the parent folder either.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    std::filesystem::remove_all(folder);
}

// Every tree node and header each window has seen, opened.
void openEverything() {
    // ImGui keeps open flags in each window's storage, and `SetAllInt` changes only entries that
    // already exist. A node must therefore be drawn once before it can be opened here.
    for (ImGuiWindow* window : GImGui->Windows) window->StateStorage.SetAllInt(1);
}

TEST_F(DebuggerWindow, RandomFramesWithEveryNodeOpen) {
    // A fixed seed and 60 cases; the trace below names the case if one fails.
    kit::Fuzz fuzz(0x1091, 60);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        // Only the workload is replaced. The tab's state carries over, so selections and open
        // nodes from the previous frame meet a frame of another shape.
        w = Workload();
        debuggertest::randomFrame(w, fuzz.rng);
        // Taken from 0 to 15 whatever the frame holds, so the warning may refer to a load that
        // does not exist. The capture and the picked call below are random in the same way.
        w.messages.push_back({"load", 0, uint32_t(fuzz.rng() % 16)});
        w.messages.push_back({"call", 2, uint32_t(fuzz.rng() % 16)});
        w.s2dCommands.push_back(DrawCallCapture{uint32_t(fuzz.rng() % 4), uint32_t(fuzz.rng() % 4), uint32_t(fuzz.rng() % 8), uint32_t(fuzz.rng()), 1});
        state.viewNativeSamplers = fuzz.rng() % 2 != 0;
        state.viewTransformGroups = fuzz.rng() % 2 != 0;
        state.pickedCalls = {{uint32_t(fuzz.rng() % 4), uint32_t(fuzz.rng() % 4), uint32_t(fuzz.rng() % 6)}};
        openPopup = true;
        // Each pass opens the nodes drawn so far, and their children first appear in the next
        // frame, so four passes reach deeper levels of the tree. Nothing is compared here: the
        // test is that every frame draws to its end.
        for (int f = 0; f < 4; f++) {
            frame();
            openEverything();
        }
    }
}

}  // namespace
}  // namespace Prism
