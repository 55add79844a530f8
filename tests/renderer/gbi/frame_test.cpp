// One F3DEX2 frame end to end: the microcode is identified by a signature row the test
// adds, its command set walks a display list in the memory image, and the full sync hands
// the workload over with its pairs, projections, draw calls and rectangles.
#include <xxhash.h>

#include <array>
#include <cstring>
#include <random>
#include <type_traits>

#include "renderer/gbi/rsp_fixture.h"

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

struct Command;
struct DrawnFrame;

class FrameTest : public RspTest {
protected:
    static constexpr uint32_t textAt = 0x10000, dataAt = 0x20000, listAt = 0x8000, assetsAt = 0x30000;

    std::vector<Command> walkSetUp() const;
    std::array<DrawnFrame, 2> walkWithAndWithoutRuns(const std::vector<Command>& commands);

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

// Everything the triangles of a frame leave in the workload it hands over.
struct DrawnFrame {
    struct Call {
        uint32_t projectionType, projectionIndex, triangles;
        uint16_t minWorld, maxWorld;
        FixedRect scissor;
        uint32_t geometryMode;
        uint64_t otherMode;
        float envAlpha;
        uint8_t textureOn;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    std::vector<uint32_t> faceIndices;
    FixedRect drawRect, colorRect, depthRect;
    bool operator==(const DrawnFrame&) const = default;
};
std::vector<DrawnFrame>& drawnFrames() {
    static std::vector<DrawnFrame> list;
    return list;
}

void recordDrawnFrame(RendererState*, Workload& w) {
    DrawnFrame f;
    const FramebufferPair& pair = w.fbPairs[0];
    for (uint32_t p = 0; p < pair.projectionCount; p++) {
        const Projection& projection = pair.projections[p];
        for (uint32_t c = 0; c < projection.drawCallCount; c++) {
            const DrawCall& d = projection.drawCalls[c];
            f.calls.push_back({projection.type, projection.index, d.triangleCount, d.minWorldMatrix, d.maxWorldMatrix,
                               d.scissor, d.geometryMode, d.otherMode, d.envColor.w, d.textureOn});
        }
    }
    f.faceIndices = w.faceIndices;
    f.drawRect = pair.drawRect;
    f.colorRect = pair.colorRect;
    f.depthRect = pair.depthRect;
    drawnFrames().push_back(f);
}

// A display list command: two triangles (each a one-triangle command's first word without its
// opcode) or any other command.
struct Command {
    bool triangles;
    uint32_t w0, w1;
};
uint32_t tri(uint32_t a, uint32_t b, uint32_t c) { return a << 17 | b << 9 | c << 1; }

// The set-up both walks below start from: segment 6 on the assets, the same modes, a 320 x 240
// scissor, the camera, the full-screen viewport, and vertices 0-31 loaded.
std::vector<Command> FrameTest::walkSetUp() const {
    return {
        {false, 0xDB060018, assetsAt},  // segment 6
        {false, 0xD9000000, 0},
        {false, 0xFB000000, 0},
        {false, 0xD7000000, 0},
        {false, 0xE2001A00, 0x00000020},
        {false, 0xFF10013F, 0x00100000},
        {false, 0xFE000000, 0x00080000},
        {false, 0xED000000, 0x005003C0},  // scissor 320 x 240
        {false, 0xDA380007, 0x06000040},
        {false, 0xDA380003, 0x06000000},
        {false, 0xDC080008, 0x06000080},
        {false, 0x01020040, 0x06000100},  // vertices 0-31
    };
}

// `commands` walked as they are and walked as one-triangle commands with a no-op between every
// two commands: a triangle drawn right after another skips the checks of what the one before
// left, and every change in between must be seen all the same. The two frames, as walked and
// as the reference.
std::array<DrawnFrame, 2> FrameTest::walkWithAndWithoutRuns(const std::vector<Command>& commands) {
    state->workloadHandOver = recordDrawnFrame;
    drawnFrames().clear();
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    fixedMatrix(assetsAt, modelview);
    fixedMatrix(assetsAt + 0x40, lens);
    viewport(assetsAt + 0x80, 640, 480, 511, 640, 480, 511);
    viewport(assetsAt + 0x90, 320, 240, 511, 480, 360, 511);  // the lower right quarter
    for (uint32_t i = 0; i < 32; i++) {
        vertex(assetsAt + 0x100 + 16 * i, static_cast<int16_t>(int(i % 8) * 3 - 10),
                 static_cast<int16_t>(int(i / 8) * 3 - 5), static_cast<int16_t>(i % 3));
    }
    vertex(assetsAt + 0x300, 20, 0, 0);  // right of them all
    std::vector<uint32_t> runs, single;
    for (const Command& c : commands) {
        if (c.triangles) {
            runs.insert(runs.end(), {0x06000000 | c.w0, c.w1});
            single.insert(single.end(), {0xE0000000, 0, 0x05000000 | c.w0, 0, 0xE0000000, 0, 0x05000000 | c.w1, 0});
        } else {
            runs.insert(runs.end(), {c.w0, c.w1});
            single.insert(single.end(), {0xE0000000, 0, c.w0, c.w1});
        }
    }
    for (const std::vector<uint32_t>* list : {&runs, &single}) {
        std::memcpy(memory.data() + listAt, list->data(), list->size() * 4);
        interpreter->processDisplayLists(listAt, at(listAt));
    }
    EXPECT_EQ(drawnFrames().size(), 2u);
    if (drawnFrames().size() != 2) return {};
    std::array<DrawnFrame, 2> frames = {drawnFrames()[0], drawnFrames()[1]};
    drawnFrames().clear();
    return frames;
}

void expectSameFrame(const DrawnFrame& walked, const DrawnFrame& reference) {
    EXPECT_EQ(walked.calls, reference.calls);
    EXPECT_EQ(walked.faceIndices, reference.faceIndices);
    EXPECT_EQ(walked.drawRect, reference.drawRect);
    EXPECT_EQ(walked.colorRect, reference.colorRect);
    EXPECT_EQ(walked.depthRect, reference.depthRect);
}

// Two-triangle commands with the state they depend on changed between them.
TEST_F(FrameTest, TrianglesRightAfterOthersSeeEveryChangeBetweenThem) {
    std::vector<Command> commands = walkSetUp();
    commands.insert(commands.end(), {
        {true, tri(0, 1, 8), tri(9, 8, 1)},
        {true, tri(2, 3, 10), tri(20, 21, 28)},
        {false, 0xED000000, 0x00280078},  // scissor 10 x 30
        {true, tri(0, 1, 8), tri(5, 6, 13)},
        {false, 0xED000000, 0x005003C0},
        {false, 0xD9FFFFFF, cullBack},
        {true, tri(0, 1, 8), tri(0, 8, 1)},
        {true, tri(3, 11, 4), tri(3, 4, 11)},
        {false, 0xFB000000, 0x11223344},  // environment colour
        {true, tri(6, 7, 14), tri(16, 17, 24)},
        {false, 0xD7000002, 0xFFFFFFFF},  // texture on
        {true, tri(12, 13, 20), tri(22, 23, 30)},
        {false, 0xE2001A00, 0x00000000},  // no depth update
        {true, tri(1, 2, 9), tri(25, 26, 31)},
        {false, 0xE2001A00, 0x00000020},
        {false, 0xDC080008, 0x06000090},  // the quarter viewport
        {true, tri(0, 1, 8), tri(18, 19, 26)},
        {false, 0x0218000A, 0x7FFF7FFF},  // vertex 5 far to the lower right
        {true, tri(5, 6, 13), tri(13, 6, 5)},
        {false, 0xED400400, 0x00000000},  // a null scissor
        {true, tri(4, 5, 12), tri(27, 28, 29)},
        {false, 0xED000000, 0x005003C0},
        {false, 0xD9000000, 0},  // no culling, everything else off too
        {true, tri(7, 15, 23), tri(31, 30, 29)},
        {false, 0xE9000000, 0},
        {false, 0xDF000000, 0},
    });
    const auto [walked, reference] = walkWithAndWithoutRuns(commands);
    EXPECT_EQ(walked.calls.size(), 9u);  // each change of scissor, modes, colour or texture closes one
    expectSameFrame(walked, reference);
}

// A run draws from every vertex but one in the middle, so that the drawn rectangles take in
// every vertex's place; then the next run's triangles are drawn from a vertex placed since where
// nothing was drawn yet: the one left out moved on the screen (changed in place, no triangle
// having used it), or one vertex loaded alone into a slot. They grow the drawn rectangles.
TEST_F(FrameTest, ARunSeesAVertexMovedOrLoadedSinceTheRunBefore) {
    struct Case {
        const char* what;
        Command place;
        int32_t right;  // of the drawn colour rectangle, in quarter pixels
    };
    const Case cases[] = {
        {"vertex 10 moved to (270, 200)", {false, 0x02180014, 0x04380320}, 1080},
        {"vertex 10 loaded alone, at (280, 90)", {false, 0x01001016, 0x06000300}, 1120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Command> commands = walkSetUp();
        commands.pop_back();  // the vertices are loaded within the quarter viewport instead
        commands.insert(commands.end(), {{false, 0xDC080008, 0x06000090}, {false, 0x01020040, 0x06000100}});
        std::vector<uint32_t> others;
        for (uint32_t v = 0; v < 32; v++)
            if (v != 10) others.push_back(v);
        others.insert(others.end(), {0, 1, 2, 3, 4});  // eleven triangles, then one more for the pair
        for (size_t i = 0; i + 6 <= others.size(); i += 6)
            commands.push_back({true, tri(others[i], others[i + 1], others[i + 2]), tri(others[i + 3], others[i + 4], others[i + 5])});
        commands.insert(commands.end(), {c.place, {true, tri(10, 11, 18), tri(18, 17, 10)}, {false, 0xE9000000, 0}, {false, 0xDF000000, 0}});
        const auto [walked, reference] = walkWithAndWithoutRuns(commands);
        expectSameFrame(walked, reference);
        EXPECT_EQ(reference.colorRect.lrx, c.right);  // the vertex placed last was drawn from
    }
}

// Triangles drawn outside a walk are never taken for part of the walk's last run.
TEST_F(FrameTest, ATriangleDrawnAfterAWalkSeesWhatChangedSince) {
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    fixedMatrix(assetsAt, modelview);
    fixedMatrix(assetsAt + 0x40, lens);
    viewport(assetsAt + 0x80, 640, 480, 511, 640, 480, 511);
    vertex(assetsAt + 0x100, 0, 0, 0);
    vertex(assetsAt + 0x110, 5, 0, 0);
    vertex(assetsAt + 0x120, 0, 5, 0);
    words(listAt, {
        0xDB060018, assetsAt, 0xFF10013F, 0x00100000, 0xFE000000, 0x00080000,
        0xED000000, 0x005003C0,  // scissor 320 x 240
        0xDA380007, 0x06000040, 0xDA380003, 0x06000000, 0xDC080008, 0x06000080,
        0x01003006, 0x06000100,  // vertices 0-2
        0x06000204, 0x00000204,  // (0, 1, 2) twice
        0xDF000000, 0,
    });
    interpreter->processDisplayLists(listAt, at(listAt));
    const FixedRect before = pair().colorRect;
    EXPECT_FALSE(before.isNull());
    // A scissor that takes in only the top left corner: a triangle drawn now is cut to it.
    rdp().setScissor(0, 0, 0, 8, 8);
    workload.fbPairs[workload.currentIndex()].colorRect = FixedRect();
    rsp().drawTriangle(0, 1, 2);
    EXPECT_TRUE(pair().colorRect.isNull());  // the triangle lies right of and below the corner
}

// A digest of everything a frame's walk leaves in the workload it hands over, part by part,
// so that a change in any one of them says which.
struct FrameDigest {
    uint64_t drawData = 0, pairs = 0, calls = 0, lights = 0, tiles = 0;
    size_t triangles = 0, drawCalls = 0;
};
std::vector<FrameDigest>& frameDigests() {
    static std::vector<FrameDigest> list;
    return list;
}

class Bytes {
public:
    // Plain numbers, and records made of 32-bit floats or integers only (no padding).
    template <typename T>
    void add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T> && (std::is_arithmetic_v<T> || sizeof(T) % 4 == 0));
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes_.insert(bytes_.end(), p, p + sizeof(T));
    }
    template <typename T, typename A>
    void add(const std::vector<T, A>& v) {
        add(v.size());
        for (const T& e : v) add(e);
    }
    void add(const FixedRect& r) { add(std::array<int32_t, 4>{r.ulx, r.uly, r.lrx, r.lry}); }
    uint64_t digest() const { return XXH3_64bits(bytes_.data(), bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

void recordFrameDigest(RendererState*, Workload& w) {
    Bytes data, pairs, calls, lights, tiles;
    FrameDigest f;
    data.add(w.positions), data.add(w.positionDeltas), data.add(w.texcoords), data.add(w.texcoordDeltas);
    data.add(w.normColors), data.add(w.viewProjIndices), data.add(w.worldIndices), data.add(w.fogIndices);
    data.add(w.lightIndices), data.add(w.lightCounts), data.add(w.lookAtIndices), data.add(w.faceIndices);
    data.add(w.modifyPositions), data.add(w.transformedPositions), data.add(w.screenPositions);
    data.add(w.viewTransforms), data.add(w.projTransforms), data.add(w.viewProjTransforms), data.add(w.worldTransforms);
    data.add(w.worldVertexStarts), data.add(w.viewports), data.add(w.viewportClipRatios), data.add(w.lights);
    for (uint32_t i = 0; i < w.fbPairCount; i++) {
        const FramebufferPair& pair = w.fbPairs[i];
        pairs.add(pair.colorAddress), pairs.add(pair.depthAddress), pairs.add(pair.projectionCount);
        pairs.add(pair.drawCallCount), pairs.add(pair.depthTested), pairs.add(pair.depthWritten);
        pairs.add(pair.drawRect), pairs.add(pair.colorRect), pairs.add(pair.depthRect);
        for (uint32_t p = 0; p < pair.projectionCount; p++) {
            const Projection& projection = pair.projections[p];
            calls.add(projection.type), calls.add(projection.index), calls.add(projection.scissor);
            for (uint32_t c = 0; c < projection.drawCallCount; c++) {
                const DrawCall& d = projection.drawCalls[c];
                calls.add(d.callIndex), calls.add(d.triangleCount), calls.add(d.minWorldMatrix);
                calls.add(d.maxWorldMatrix), calls.add(d.scissor), calls.add(d.geometryMode), calls.add(d.otherMode);
                calls.add(d.combine), calls.add(d.envColor), calls.add(d.cullMask), calls.add(d.textureOn);
                calls.add(d.tileIndex), calls.add(d.tileCount), calls.add(d.loadOperationIndex);
                calls.add(d.loadOperationCount), calls.add(d.attributeChanges);
                f.triangles += d.triangleCount;
                f.drawCalls++;
            }
            for (const LightSample& s : projection.lightSamples) {
                lights.add(s.direction), lights.add(s.colorSum), lights.add(s.weight);
            }
            lights.add(projection.ambientSum), lights.add(projection.ambientCount);
        }
    }
    for (const DrawCallTile& t : w.drawCallTiles) {
        tiles.add(t.valid), tiles.add(t.minS), tiles.add(t.minT), tiles.add(t.maxS), tiles.add(t.maxT);
        tiles.add(t.sampledWidth), tiles.add(t.sampledHeight);
    }
    tiles.add(w.loadOperations.size());
    f.drawData = data.digest(), f.pairs = pairs.digest(), f.calls = calls.digest();
    f.lights = lights.digest(), f.tiles = tiles.digest();
    frameDigests().push_back(f);
}

// A frame of random geometry through every part of the triangle path: culling on and off,
// corners off screen, behind the camera and at its plane (not a number), a scissor inside the
// viewport, two viewports, two modelviews, lights from several directions, textures loaded
// between triangles, a moved vertex, and many draw calls. What it hands over was taken from
// the renderer before its triangle and vertex paths were made faster, and must stay bit for
// bit the same.
TEST_F(FrameTest, AFixedFrameHandsOverTheSameWorkload) {
    state->workloadHandOver = recordFrameDigest;
    frameDigests().clear();
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    fixedMatrix(assetsAt, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -100, 1}});
    fixedMatrix(assetsAt + 0x40, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}});
    fixedMatrix(assetsAt + 0x80, {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {7, -3, -90, 1}});
    fixedMatrix(assetsAt + 0x180, {{0.05f, 0, 0, 0}, {0, 0.05f, 0, 0}, {0, 0, 0.05f, 0}, {-2, 1, -100, 1}});
    viewport(assetsAt + 0xC0, 640, 480, 511, 640, 480, 511);
    viewport(assetsAt + 0xD0, 320, 240, 511, 480, 360, 511);
    const int8_t directions[5][3] = {{127, 0, 0}, {0, -127, 0}, {90, 90, 0}, {0, 0, 127}, {-50, 20, 100}};
    for (uint32_t i = 0; i < 5; i++) {
        light(assetsAt + 0xE0 + 16 * i, 0x402010u * (i + 1), directions[i][0], directions[i][1], directions[i][2]);
    }
    std::mt19937 random(154);
    constexpr uint32_t vertexCount = 256, verticesAt = 0x40000;
    for (uint32_t i = 0; i < vertexCount; i++) {
        // One draw after another (in declarations, not as arguments, whose order is open).
        auto in = [&](int lo, int hi) { return static_cast<int16_t>(lo + int(random() % uint32_t(hi - lo + 1))); };
        int16_t x = in(-150, 150), y = in(-120, 120), z = in(-60, 130);
        const int16_t s = in(-2048, 2047), t = in(-2048, 2047);
        const uint32_t rgba = static_cast<uint32_t>(random());
        if (i % 37 == 0) x = 0, y = 0, z = 100;       // at the camera's plane: 0 / 0
        if (i % 37 == 1) x = 40, y = -30, z = 100;    // and beside it: infinities
        vertex(verticesAt + 16 * i, x, y, z, s, t, rgba);
    }
    for (uint32_t i = 0; i < 8 * 4096; i++) memory[(0x50000 + i) ^ 3u] = static_cast<uint8_t>(i * 7);

    std::vector<uint32_t> list = {
        0xDB060018, assetsAt,              // segment 6
        0xFF10013F, 0x00100000,            // colour image 320 wide
        0xFE000000, 0x00080000,            // depth image
        0xED020040, 0x004B0370,            // scissor (8, 16)-(300, 220)
        0xE2001A00, 0x00000020,            // depth update
        0xFC121824, 0xFF33FFFF,            // a combiner that samples texel 0
        0xDA380007, 0x06000040,            // projection
        0xDA380003, 0x06000000,            // modelview
        0xDC080008, 0x060000C0,            // viewport
        0xD7000002, 0xFFFFFFFF,            // texture on
        0xF2000000, 0x0007C0FC,            // tile 0: 32 x 64
    };
    auto add = [&list](std::initializer_list<uint32_t> words) { list.insert(list.end(), words); };
    for (uint32_t k = 0; k < 5; k++) add({0xDC00000Au | (6u + 3u * k) << 8, 0x060000E0u + 16 * k});
    uint32_t loaded = 0;
    auto drawBlock = [&](uint32_t block) {
        switch (block % 6) {
        case 1: add({0xD9FFFFFF, cullBack}); break;
        case 2: add({0xDB020000, 24 * (1 + block % 5)}); add({0xD9FFFFFF, 0x00020000}); break;  // lights
        case 3: add({0xDA380001, 0x06000080}); add({0xDC080008, 0x060000D0}); break;  // push, quarter view
        case 4: add({0xD8380002, 0x00000040}); add({0xDC080008, 0x060000C0}); add({0xD9000000, cullFront}); break;
        case 5: add({0xD9000000, 0}); break;
        default: break;
        }
        auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
        const uint32_t count = 8 + pick(25);
        const uint32_t first = pick(33 - count);
        add({0x01000000 | count << 12 | (first + count) << 1, verticesAt + 16 * (loaded % (vertexCount - 32))});
        loaded += 29;
        for (uint32_t t = 0; t < 40; t++) {
            auto corners = [&] {
                const uint32_t a = first + pick(count), b = first + pick(count), c = first + pick(count);
                return a << 17 | b << 9 | c << 1;
            };
            if (t % 9 == 8) {
                add({0x05000000 | corners(), 0});
            } else {
                const uint32_t w0 = corners(), w1 = corners();
                add({0x06000000 | w0, w1});
            }
            if (t % 13 == 12) add({0xFB000000, pick(0xFFFFFFFFu)});  // environment colour
            if (t % 17 == 5) {
                add({0xFD100000 | 31, 0x50000 + 4096 * pick(8)});  // 16-bit 32 x 64 texels
                add({0xF5100000 | 8u << 9, 0x00000000});
                add({0xF4000000, 0x0007C0FC});
            }
            if (t == 20 && block % 4 == 0) {
                const uint32_t slot = first + pick(count);
                add({0x02180000 | slot << 1, pick(0xFFFFFFFFu)});  // the vertex moved on screen
            }
        }
    };
    for (uint32_t block = 0; block < 24; block++) drawBlock(block);
    // A second colour image with the geometry small and off centre: its rectangles are those of
    // a few triangles, not the scissor; half of them update no depth.
    add({0xFF10013F, 0x000C0000, 0xDA380003, 0x06000180});
    for (uint32_t block : {1, 2, 5, 7, 11, 13}) {  // no matrix change, no moved vertex
        if (block == 7) add({0xE2001A00, 0});
        drawBlock(block);
    }
    add({0xE9000000, 0, 0xDF000000, 0});
    std::memcpy(memory.data() + listAt, list.data(), list.size() * 4);
    interpreter->processDisplayLists(listAt, at(listAt));

    ASSERT_EQ(frameDigests().size(), 1u);
    const FrameDigest& f = frameDigests()[0];
    EXPECT_EQ(f.triangles, 2280u);
    EXPECT_EQ(f.drawCalls, 180u);
    EXPECT_EQ(f.drawData, 3517124338927208966u);
    EXPECT_EQ(f.pairs, 5300771512560632262u);
    EXPECT_EQ(f.calls, 2119395698837236220u);
    EXPECT_EQ(f.lights, 3938211520815585859u);
    EXPECT_EQ(f.tiles, 945836088399854202u);
    frameDigests().clear();
}

}  // namespace
}  // namespace gbitest
