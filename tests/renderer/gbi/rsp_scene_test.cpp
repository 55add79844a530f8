// One small scene driven as the command handlers drive it: a fixed-point modelview and
// projection, a viewport, three vertices and one triangle, checked against the transformed
// and screen positions, the recorded transforms and the framebuffer pair's rectangles.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <vector>

#include "renderer/gbi/command_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

// What a run of triangles left: the faces it added, the draw call's count and world-matrix
// range, the used slots, the rectangles and the reach of the draw calls' tiles.
struct Drawn {
    std::vector<uint32_t> faces;
    uint32_t triangles = 0, drawCalls = 0;
    uint16_t leastWorld = 0, mostWorld = 0;
    std::array<uint8_t, RSP::vertexSlots> used{};
    FixedRect color, depth;
    std::vector<std::array<int32_t, 4>> tileReach;
};

// The scene with the same four corners at two places: slots 0-3 under the scene's modelview,
// 4-7 under one moved three units left.
template <class Base>
class TwoPlacesTest : public Base {
protected:
    // The corners' vertices, with texture coordinates that differ from vertex to vertex when
    // asked, and the moved modelview.
    void plantTwoPlaces(bool textured) {
        const int16_t corners[4][2] = {{0, 0}, {5, 0}, {0, 5}, {5, 5}};
        for (int i = 0; i < 8; i++) {
            if (textured) {
                this->vertex(this->verticesAt + 16 * i, corners[i % 4][0], corners[i % 4][1], 0, int16_t(40 * i - 100), int16_t(300 - 70 * i));
            } else {
                this->vertex(this->verticesAt + 16 * i, corners[i % 4][0], corners[i % 4][1], 0);
            }
        }
        const Matrix moved = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-3, 0, -10, 1}};
        this->fixedMatrix(this->modelviewAt + 0x40, moved);
    }
    void loadTwoPlaces() {
        this->rsp().loadMatrix(this->modelviewAt, mtxLoad);
        this->rsp().loadVertices(this->verticesAt, 4, 0);
        this->rsp().loadMatrix(this->modelviewAt + 0x40, mtxLoad);
        this->rsp().loadVertices(this->verticesAt + 64, 4, 4);
    }
    // The face indices given room for `room` more, and no more: where they stand now.
    size_t leaveRoom(size_t room) {
        std::vector<uint32_t>& faces = this->workload.faceIndices;
        std::vector<uint32_t> roomy;
        roomy.reserve(faces.size() + room);
        roomy.assign(faces.begin(), faces.end());
        faces.swap(roomy);
        return faces.size();
    }
    Drawn drawnSince(size_t start) {
        Drawn d;
        const std::vector<uint32_t>& faces = this->workload.faceIndices;
        d.faces.assign(faces.begin() + std::ptrdiff_t(start), faces.end());
        d.triangles = this->state->drawCall.triangleCount;
        d.drawCalls = this->pair().drawCallCount;
        d.leastWorld = this->state->drawCall.minWorldMatrix;
        d.mostWorld = this->state->drawCall.maxWorldMatrix;
        std::copy(std::begin(this->rsp().vertexUsed.flags), std::end(this->rsp().vertexUsed.flags), d.used.begin());
        d.color = this->pair().colorRect;
        d.depth = this->pair().depthRect;
        for (const auto& tile : this->workload.drawCallTiles) d.tileReach.push_back({tile.minS, tile.minT, tile.maxS, tile.maxT});
        return d;
    }
};

using SceneTest = TwoPlacesTest<RspTest>;
using ListSceneTest = TwoPlacesTest<CommandTest>;

TEST_F(SceneTest, ThreeVerticesAndOneTriangleLandOnScreenAndInTheRecords) {
    buildScene();
    const float z = 0.8f * (511 / 1024.0f) + 511 / 1024.0f;
    const float expected[3][3] = {{160, 120, z}, {240, 120, z}, {160, 60, z}};
    ASSERT_EQ(workload.screenPositions.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(workload.screenPositions[i].x, expected[i][0]) << i;
        EXPECT_EQ(workload.screenPositions[i].y, expected[i][1]) << i;
        EXPECT_EQ(workload.screenPositions[i].z, expected[i][2]) << i;
        EXPECT_EQ(workload.transformedPositions[i].w, 10.0f) << i;
    }
    EXPECT_EQ(workload.normColors[4], 0x50);  // console byte order
    EXPECT_EQ(workload.normColors[7], 0x80);

    // One world transform and one view-projection after the reset entries.
    ASSERT_EQ(workload.worldTransforms.size(), 2u);
    EXPECT_TRUE(near(workload.worldTransforms[1], modelview));
    ASSERT_EQ(workload.viewProjTransforms.size(), 2u);
    EXPECT_TRUE(near(workload.viewProjTransforms[1], lens));
    EXPECT_TRUE(near(workload.projTransforms[1], lens));
    EXPECT_EQ(workload.viewTransforms[1].m[3][2], 0.0f);  // the lens alone is not split
    EXPECT_EQ(workload.viewports[1].scale.x, 160.0f);
    EXPECT_EQ(workload.viewports[1].translate.y, 120.0f);
    EXPECT_EQ(workload.viewportOrigins[1], 2048);
    EXPECT_EQ(workload.viewportClipRatios[6], 0xFFFF);
    EXPECT_EQ(workload.worldVertexStarts, std::vector<uint32_t>{0});
    const std::multimap<uint32_t, uint32_t> byAddress = {{modelviewAt, 0}, {projectionAt, 0}};
    EXPECT_EQ(workload.transformsByAddress, byAddress);
    EXPECT_EQ(workload.worldIndices, (VertexArray<uint16_t>{1, 1, 1}));
    EXPECT_EQ(workload.viewProjIndices, (VertexArray<uint16_t>{1, 1, 1}));

    rsp().drawTriangle(0, 1, 2);
    EXPECT_EQ(workload.faceIndices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(workload.fbPairCount, 1u);
    EXPECT_EQ(pair().colorAddress, 0x100000u);
    EXPECT_EQ(pair().depthAddress, 0x080000u);
    EXPECT_EQ(pair().drawRect, FixedRect(0, 0, 1280, 960));
    EXPECT_EQ(pair().colorRect, FixedRect(640, 240, 960, 480));
    EXPECT_EQ(pair().depthRect, FixedRect(640, 240, 960, 480));
    EXPECT_EQ(state->drawCall.triangleCount, 1u);
    EXPECT_EQ(state->drawCall.minWorldMatrix, 1);
    EXPECT_EQ(state->drawCall.maxWorldMatrix, 1);
    ASSERT_EQ(pair().projectionCount, 1u);
    EXPECT_EQ(pair().projections[0].type, Projection::TypePerspective);
    EXPECT_EQ(pair().projections[0].index, 1u);

    state->flush();
    ASSERT_EQ(pair().drawCallCount, 1u);
    const DrawCall& call = pair().projections[0].drawCalls[0];
    EXPECT_EQ(call.triangleCount, 1u);
    EXPECT_EQ(call.scissor, FixedRect(0, 0, 1280, 960));
    EXPECT_EQ(call.otherMode & 0x20u, 0x20u);
    EXPECT_EQ(call.cullMask, cullBoth);
}

// Two two-triangle commands in a row within a walk: the second finds the run the first left and
// checks both of its triangles at once. What lands is what four single triangles outside a walk
// give, also when a slot of the second command names no recorded vertex or lies past the buffer.
TEST_F(SceneTest, ATrianglePairInARunDrawsWhatFourSingleTrianglesDraw) {
    buildScene();
    for (int i = 0; i < 8; i++) vertex(verticesAt + 16 * i, int16_t(i % 3), int16_t(i / 3), 0);
    constexpr uint32_t stale = 50, past = 300;
    const struct {
        const char* name;
        uint32_t second[6];
        std::vector<uint32_t> drawn;  // the slots of the triangles that land
    } cases[] = {
        {"all recorded", {2, 3, 4, 3, 4, 5}, {0, 1, 2, 1, 2, 3, 2, 3, 4, 3, 4, 5}},
        {"the second triangle names a stale slot", {2, 3, 4, 3, 4, stale}, {0, 1, 2, 1, 2, 3, 2, 3, 4}},
        {"the first triangle names a stale slot", {stale, 3, 4, 3, 4, 5}, {0, 1, 2, 1, 2, 3, 3, 4, 5}},
        {"a slot past the buffer", {2, 3, 4, 3, past, 5}, {0, 1, 2, 1, 2, 3, 2, 3, 4}},
        {"both name a stale slot", {2, stale, 4, stale, 4, 5}, {0, 1, 2, 1, 2, 3}},
        {"the last slot", {6, 7, 255, 7, 6, 5}, {0, 1, 2, 1, 2, 3, 7, 6, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t first[6] = {0, 1, 2, 1, 2, 3};
        struct Drawn {
            std::vector<uint32_t> faces;
            uint32_t triangles = 0;
            std::array<uint8_t, RSP::vertexSlots> used{};
        };
        auto draw = [&](bool walking) {
            rsp().loadVertices(verticesAt, 8, 0);
            rsp().vertexIndices[stale] = 1000;  // left from an emptied workload
            rsp().vertexIndices[255] = 1001;
            const size_t start = workload.faceIndices.size();
            const uint32_t triangles = state->drawCall.triangleCount;
            if (walking) {
                state->walking = true;
                state->commandSerial += 10;
                rsp().drawTrianglePair(first[0], first[1], first[2], first[3], first[4], first[5]);
                state->commandSerial++;
                rsp().drawTrianglePair(c.second[0], c.second[1], c.second[2], c.second[3], c.second[4], c.second[5]);
                state->walking = false;
            } else {
                for (const uint32_t* t : {first, first + 3, c.second, c.second + 3}) rsp().drawTriangle(t[0], t[1], t[2]);
            }
            Drawn d;
            d.faces.assign(workload.faceIndices.begin() + std::ptrdiff_t(start), workload.faceIndices.end());
            d.triangles = state->drawCall.triangleCount - triangles;
            std::copy(std::begin(rsp().vertexUsed.flags), std::end(rsp().vertexUsed.flags), d.used.begin());
            return d;
        };
        const Drawn walked = draw(true);
        std::vector<uint32_t> expected;
        for (uint32_t slot : c.drawn) expected.push_back(rsp().vertexIndices[slot]);
        const Drawn plain = draw(false);
        EXPECT_EQ(walked.faces, expected);
        EXPECT_EQ(walked.triangles, c.drawn.size() / 3);
        EXPECT_EQ(plain.triangles, walked.triangles);
        EXPECT_EQ(plain.used, walked.used);
        // The plain triangles name the second load's vertices: the same slots, eight on.
        ASSERT_EQ(plain.faces.size(), walked.faces.size());
        for (size_t i = 0; i < plain.faces.size(); i++) EXPECT_EQ(plain.faces[i], walked.faces[i] + 8) << i;
    }
}

// Pairs within a run whose rectangles already cover every loaded vertex: from the second pair
// on they skip the screen work. What lands is what single triangles give, under each culling,
// over vertices of two world matrices, and with the index array's room running out at the pair;
// the same for the pairs given by their slots and by their command's two words.
TEST_F(SceneTest, TrianglePairsOfACoveredRunDrawWhatSingleTrianglesDraw) {
    const struct {
        const char* name;
        uint32_t cull;
        size_t room;  // free index slots when the second pair comes
    } cases[] = {
        {"no culling", 0, 64},       {"cull back", cullBack, 64}, {"cull front", cullFront, 64},
        {"no room", cullFront, 0},   {"room for five", 0, 5},     {"room for six", cullFront, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 7 only in the last corner, so that its used flag comes from that pair alone.
        uint32_t pairs[3][6] = {{0, 1, 2, 1, 3, 2}, {4, 5, 6, 5, 4, 6}, {0, 5, 2, 4, 3, 7}};
        // The run's first triangle faces the camera: culling the front takes it turned round.
        if (c.cull == cullFront) std::swap(pairs[0][1], pairs[0][2]);
        enum How { Singly, BySlots, ByWords };
        auto draw = [&](How how) {
            SetUp();
            buildScene();
            plantTwoPlaces(false);
            // The rectangles grow over every vertex first; the same places loaded again, with no
            // slot used, and the culling for the pairs.
            loadTwoPlaces();
            for (const uint32_t* t : {pairs[0], pairs[0] + 3, pairs[1], pairs[1] + 3}) rsp().drawTriangle(t[0], t[1], t[2]);
            rsp().drawTriangle(7, 5, 6);
            loadTwoPlaces();
            rsp().setGeometryMode(c.cull);
            const size_t start = leaveRoom(6 + c.room);
            if (how != Singly) {
                state->walking = true;
                state->commandSerial += 10;
                for (const auto& p : pairs) {
                    if (how == BySlots) {
                        rsp().drawTrianglePair(p[0], p[1], p[2], p[3], p[4], p[5]);
                    } else {
                        // The opcode byte and the low bit of each field's byte set: neither is a slot's.
                        rsp().drawTrianglePairOfWords(0x06010101u | p[0] << 17 | p[1] << 9 | p[2] << 1,
                                                      0x80010101u | p[3] << 17 | p[4] << 9 | p[5] << 1);
                    }
                    state->commandSerial++;
                }
                state->walking = false;
            } else {
                for (const auto& p : pairs) {
                    rsp().drawTriangle(p[0], p[1], p[2]);
                    rsp().drawTriangle(p[3], p[4], p[5]);
                }
            }
            return drawnSince(start);
        };
        const Drawn plain = draw(Singly);
        EXPECT_EQ(plain.triangles, 6u);
        EXPECT_EQ(plain.leastWorld, 4);
        EXPECT_EQ(plain.mostWorld, 5);
        for (How how : {BySlots, ByWords}) {
            SCOPED_TRACE(how == BySlots ? "by slots" : "by words");
            const Drawn walked = draw(how);
            EXPECT_EQ(walked.faces, plain.faces);
            EXPECT_EQ(walked.faces.size(), 18u);
            EXPECT_EQ(walked.triangles, 6u);
            EXPECT_EQ(walked.drawCalls, plain.drawCalls);
            // The second load of each half: world transforms 4 and 5 (the scene's own load is 1).
            EXPECT_EQ(walked.leastWorld, 4);
            EXPECT_EQ(walked.mostWorld, 5);
            EXPECT_EQ(walked.used, plain.used);
            EXPECT_EQ(walked.used[7], 1);
            EXPECT_EQ(walked.color, plain.color);
            EXPECT_EQ(walked.depth, plain.depth);
        }
    }
}

// A walked list takes a run of two-triangle commands together. What lands is what the same
// commands give one by one outside a walk, triangle by triangle: in a run whose rectangles cover
// all it draws and in one that grows them, under each culling, with a stale slot within the run,
// with a quadrangle, a one-triangle command or a culling change between pairs, with the index
// array's room running out within the run, with the command budget ending the walk in it, and
// with a texture whose tiles' reach the run widens, also over coordinates that are not numbers,
// too large to convert, or not recorded.
TEST_F(ListSceneTest, RunsOfTrianglePairCommandsDrawWhatSingleTrianglesDraw) {
    constexpr uint32_t pair2 = 0x06, quad = 0x07, one = 0x05, cull = 0xD9, stale = 50;
    struct Step {
        uint32_t op;
        uint32_t slots[6];  // cull: the culling bits in slots[0]
    };
    const Step a = {pair2, {0, 1, 2, 1, 3, 2}}, b = {pair2, {4, 5, 6, 5, 4, 6}}, c = {pair2, {0, 5, 2, 4, 3, 7}},
               d = {pair2, {6, 7, 1, 2, 0, 4}};
    const struct {
        const char* name;
        bool covered;
        uint32_t cull;
        size_t room;          // free index slots when the list starts
        uint32_t budget = 0;  // commands the walk may run; 0: all
        std::vector<Step> steps;
        bool textured = false;
        bool oddCoordinates = false;  // not a number, too large, negative, and one not recorded
    } cases[] = {
        {"covered, no culling", true, 0, 256, 0, {a, b, c, d, a}},
        {"covered, cull back", true, cullBack, 256, 0, {a, b, c, d, a}},
        {"covered, cull front", true, cullFront, 256, 0, {a, b, c, d, a}},
        {"growing the rectangles", false, 0, 256, 0, {a, b, c, d, a}},
        {"a stale slot within the run", true, 0, 256, 0, {a, b, {pair2, {4, 5, stale, 5, 4, 6}}, d, {pair2, {stale, 1, 2, 1, 3, 2}}, a}},
        {"a quadrangle and a one-triangle command between pairs", true, 0, 256, 0,
         {a, b, {quad, {0, 1, 2, 0, 2, 3}}, c, {one, {7, 5, 6}}, d, a}},
        {"culling changed between pairs", true, cullBack, 256, 0, {a, b, {cull, {cullFront}}, c, d}},
        {"room for a pair and a half after the first", true, 0, 6 + 6 + 5, 0, {a, b, c, d, a}},
        {"no room", true, cullFront, 0, 0, {a, b, c, d, a}},
        {"the budget ends the walk within a run", true, 0, 256, 3, {a, b, c, d, a}},
        {"textured", true, cullFront, 256, 0, {a, b, c, d, a}, true},
        {"textured, growing the rectangles", false, 0, 256, 0, {a, b, c, d, a}, true},
        {"textured, odd coordinates", true, 0, 256, 0, {a, b, c, d, a}, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto draw = [&](bool walked) {
            SetUp();
            buildScene();
            use(GBIKindF3DEX2);
            if (k.textured) rsp().setTexture(0, 0, 1, 0x8000, 0x8000);
            plantTwoPlaces(true);
            auto load = [&] {
                loadTwoPlaces();
                rsp().vertexIndices[stale] = 1000;  // left from an emptied workload
            };
            load();
            if (k.covered) {
                // Every vertex drawn once: the rectangles cover all the list can draw.
                for (uint32_t t : {0u, 1u, 2u, 1u, 2u, 3u, 4u, 5u, 6u, 5u, 6u, 7u}) rsp().vertexUsed.set(t);
                rsp().drawTriangle(0, 1, 3);
                rsp().drawTriangle(0, 2, 3);
                rsp().drawTriangle(4, 5, 7);
                rsp().drawTriangle(4, 6, 7);
                load();
            }
            rsp().modifyGeometryMode(~cullBoth & 0xFFFFFFu, k.cull);
            // The list's own draw call reads texel 0: one tile, reached by the list's corners alone.
            if (k.textured) rdp().setCombine(1);
            if (k.oddCoordinates) {
                // Every s above 0, so that the one that is not a number moves the least to 0.
                auto& st = workload.texcoords;
                for (size_t i = 0; i < st.size(); i += 2) st[i] += 10.0f;
                st[2 * rsp().vertexIndices[5]] = std::numeric_limits<float>::quiet_NaN();
                st[2 * rsp().vertexIndices[1] + 1] = 3e9f;
                st[2 * rsp().vertexIndices[6] + 1] = -3e9f;
                st.resize(2 * rsp().vertexIndices[7]);  // the last vertex has none
            }
            const size_t start = leaveRoom(k.room);
            const size_t count = k.budget != 0 ? k.budget : k.steps.size() + 1;
            if (walked) {
                std::vector<uint32_t> list;
                for (const Step& step : k.steps) {
                    const uint32_t* t = step.slots;
                    if (step.op == cull) {
                        list.insert(list.end(), {cull << 24 | (~cullBoth & 0xFFFFFFu), t[0]});
                    } else {
                        list.push_back(step.op << 24 | t[0] << 17 | t[1] << 9 | t[2] << 1);
                        list.push_back(step.op == one ? 0 : t[3] << 17 | t[4] << 9 | t[5] << 1);
                    }
                }
                if (k.budget != 0) state->walkCommandBudget = k.budget;
                uint32_t at = listAt;
                for (uint32_t w : list) {
                    words(at, {w});
                    at += 4;
                }
                words(at, {0xDF000000u, 0});
                interpreter->processDisplayLists(listAt, this->at(listAt));
            } else {
                for (size_t i = 0; i < k.steps.size() && i < count; i++) {
                    const uint32_t* t = k.steps[i].slots;
                    if (k.steps[i].op == cull) {
                        rsp().modifyGeometryMode(~cullBoth & 0xFFFFFFu, t[0]);
                        continue;
                    }
                    rsp().drawTriangle(t[0], t[1], t[2]);
                    if (k.steps[i].op != one) rsp().drawTriangle(t[3], t[4], t[5]);
                }
            }
            return drawnSince(start);
        };
        const Drawn plain = draw(false);
        const Drawn walked = draw(true);
        EXPECT_FALSE(plain.faces.empty());
        EXPECT_EQ(walked.faces, plain.faces);
        EXPECT_EQ(walked.triangles, plain.triangles);
        EXPECT_EQ(walked.drawCalls, plain.drawCalls);
        EXPECT_EQ(walked.leastWorld, plain.leastWorld);
        EXPECT_EQ(walked.mostWorld, plain.mostWorld);
        EXPECT_EQ(walked.used, plain.used);
        EXPECT_EQ(walked.color, plain.color);
        EXPECT_EQ(walked.depth, plain.depth);
        EXPECT_EQ(walked.tileReach, plain.tileReach);
        EXPECT_EQ(plain.tileReach.empty(), !k.textured);
    }
}

// A walked list takes a run of vertex-change commands together. What lands is what the same
// changes give one by one outside a walk: colours, coordinates and screen places of vertices
// no triangle uses yet, a vertex a triangle of the run before uses (changed in a copy), a slot
// that names no vertex and a kind that changes nothing within the run, triangle pairs after
// the changes, and the command budget ending the walk within the run. The walk counts every
// change in the command serial, as it counts each command it runs itself.
TEST_F(ListSceneTest, RunsOfVertexChangeCommandsChangeWhatSingleChangesChange) {
    constexpr uint32_t change = 0x02, pair2 = 0x06, stale = 50;
    struct Step {
        uint32_t op;
        uint32_t a, b, c;  // change: slot, kind, value; pair: the six slots packed as the command's words
    };
    auto set = [](uint32_t slot, uint32_t kind, uint32_t value) { return Step{change, slot, kind, value}; };
    auto draw = [](std::array<uint32_t, 6> t) {
        return Step{pair2, t[0] << 17 | t[1] << 9 | t[2] << 1, t[3] << 17 | t[4] << 9 | t[5] << 1, 0};
    };
    const std::vector<Step> particle = {set(0, 16, 0xA1B2C3D4), set(0, 20, 0x0040FFE0), set(1, 16, 0x01020304),
                                        set(1, 20, 0xFFC00020), set(2, 16, 0xFFFFFFFF), set(2, 20, 0x80007FFF),
                                        set(3, 16, 0x00000000), set(3, 20, 0x00200040)};
    const struct {
        const char* name;
        std::vector<Step> steps;
        uint32_t budget = 0;  // commands the walk may run; 0: all
    } cases[] = {
        {"a particle's colours and coordinates, then its quad", [&] {
             std::vector<Step> v = particle;
             v.push_back(draw({0, 1, 2, 1, 3, 2}));
             return v;
         }()},
        {"screen places in a row", {set(4, 24, 0x01000200), set(4, 28, 0x8000), set(5, 24, 0xFF00FE00), set(6, 28, 0xFFFF)}},
        {"a vertex the run before draws, changed twice in a copy",
         {draw({0, 1, 2, 1, 3, 2}), set(1, 16, 0x11223344), set(1, 24, 0x00400080), set(2, 20, 0x00100010),
          set(1, 20, 0x7FFF8000), draw({1, 2, 3, 4, 5, 6})}},
        {"a stale slot and a kind that changes nothing within the run",
         {set(0, 16, 0x10101010), set(stale, 16, 0x20202020), set(1, 12, 0x30303030), set(200, 20, 0x1), set(2, 16, 0x40404040)}},
        {"two runs split by a triangle pair", {set(5, 16, 0x55555555), draw({4, 5, 6, 5, 4, 6}), set(5, 16, 0x66666666), set(6, 20, 0x3)}},
        {"the budget ends the walk within the run", particle, 5},
    };
    // Everything a change can touch, bit for bit.
    struct Changed {
        std::vector<uint8_t> colors;
        std::vector<uint32_t> texcoords, screen, faces, modified, slots;
        std::vector<uint16_t> fogs, lights, lookAts, world;
        std::vector<uint8_t> lightCounts, used;
        bool operator==(const Changed&) const = default;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        uint64_t serialsCounted = 0;
        auto run = [&](bool walked) {
            SetUp();
            buildScene();
            use(GBIKindF3DEX2);
            rsp().setGeometryMode(GeometryLighting | GeometryFog | GeometryTextureGen);
            plantTwoPlaces(true);
            loadTwoPlaces();
            rsp().vertexIndices[stale] = 1000;  // left from an emptied workload
            const size_t count = k.budget != 0 ? k.budget : k.steps.size();
            if (walked) {
                uint32_t at = listAt;
                for (const Step& step : k.steps) {
                    const uint32_t w0 = step.op == change ? change << 24 | step.b << 16 | step.a << 1 : pair2 << 24 | step.a;
                    words(at, {w0, step.op == change ? step.c : step.b});
                    at += 8;
                }
                words(at, {0xDF000000u, 0});
                if (k.budget != 0) state->walkCommandBudget = k.budget;
                const uint64_t before = state->commandSerial;
                interpreter->processDisplayLists(listAt, this->at(listAt));
                serialsCounted = state->commandSerial - before;
            } else {
                for (size_t i = 0; i < count; i++) {
                    const Step& step = k.steps[i];
                    if (step.op == change) {
                        rsp().modifyVertex(uint16_t(step.a), uint16_t(step.b), step.c);
                    } else {
                        auto slot = [](uint32_t w, int shift) { return (w >> shift) & 127u; };
                        rsp().drawTriangle(slot(step.a, 17), slot(step.a, 9), slot(step.a, 1));
                        rsp().drawTriangle(slot(step.b, 17), slot(step.b, 9), slot(step.b, 1));
                    }
                }
            }
            Changed c;
            auto bits = [](const auto& v) {
                std::vector<uint32_t> out;
                for (float f : v) out.push_back(std::bit_cast<uint32_t>(f));
                return out;
            };
            c.colors.assign(workload.normColors.begin(), workload.normColors.end());
            c.texcoords = bits(workload.texcoords);
            for (const float4& p : workload.screenPositions) {
                for (float f : {p.x, p.y, p.z, p.w}) c.screen.push_back(std::bit_cast<uint32_t>(f));
            }
            c.faces = workload.faceIndices;
            c.modified = workload.modifyPositions;
            c.slots.assign(std::begin(rsp().vertexIndices), std::end(rsp().vertexIndices));
            c.fogs.assign(workload.fogIndices.begin(), workload.fogIndices.end());
            c.lights.assign(workload.lightIndices.begin(), workload.lightIndices.end());
            c.lookAts.assign(workload.lookAtIndices.begin(), workload.lookAtIndices.end());
            c.world.assign(workload.worldIndices.begin(), workload.worldIndices.end());
            c.lightCounts.assign(workload.lightCounts.begin(), workload.lightCounts.end());
            c.used.assign(std::begin(rsp().vertexUsed.flags), std::end(rsp().vertexUsed.flags));
            return c;
        };
        const Changed plain = run(false);
        const Changed walked = run(true);
        EXPECT_TRUE(walked == plain);
        EXPECT_EQ(walked.colors, plain.colors);
        EXPECT_EQ(walked.texcoords, plain.texcoords);
        EXPECT_EQ(walked.screen, plain.screen);
        EXPECT_EQ(walked.faces, plain.faces);
        EXPECT_EQ(walked.modified, plain.modified);
        EXPECT_EQ(walked.slots, plain.slots);
        EXPECT_EQ(walked.used, plain.used);
        // The serial moves two at the walk's start and one for each command run, the end included.
        const uint64_t commands = k.budget != 0 ? k.budget : k.steps.size() + 1;
        EXPECT_EQ(serialsCounted, 2 + commands);
    }
}

// A run that finds its rectangles covering all the workload's vertices can draw draws without
// growing them, and the next run may find the same again. Whatever changed in between, each
// pair's rectangles end as the merge of every drawn triangle's bounds within the scissor (and
// the viewport), the depth rectangle only while depth is updated: after a wider scissor, depth
// updates turned on, a new colour image, vertices loaded past the extent and a screen place
// changed past it.
TEST_F(SceneTest, RectanglesGrowByEveryTriangleWhateverChangedSinceTheLastCoveredRun) {
    enum Kind { Draw, Scissor, DepthUpdate, ColorImage, FarVertex, FarPlace };
    struct Step {
        Kind kind;
        int32_t value = 0;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        // Three runs before each change: the first two draw both triangles, the third finds
        // them covering every vertex.
        {"a wider scissor", {{Scissor, 800}, {Draw}, {Draw}, {Draw}, {Scissor, 1280}, {Draw}, {Draw}}},
        {"depth updates turned on", {{DepthUpdate, 0}, {Draw}, {Draw}, {Draw}, {DepthUpdate, 1}, {Draw}, {Draw}}},
        {"a new colour image", {{Draw}, {Draw}, {DepthUpdate, 0}, {Draw}, {ColorImage, 0x140000}, {Draw}, {Draw}}},
        {"vertices loaded past the extent", {{Draw}, {Draw}, {Draw}, {FarVertex, 20}, {Draw}, {Draw}, {Draw}, {FarVertex, -12}, {Draw}, {Draw}}},
        {"a screen place changed past the extent", {{Draw}, {Draw}, {Draw}, {FarPlace, 1200}, {Draw}, {Draw}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        buildScene();
        vertex(verticesAt + 48, 0, -5, 0);
        rsp().loadVertices(verticesAt, 4, 0);
        FixedRect scissor(0, 0, 1280, 960);
        bool depth = true;
        // The plain definition, pair by pair (by colour address).
        std::map<uint32_t, std::pair<FixedRect, FixedRect>> expected;
        uint32_t color = 0x100000;
        uint32_t triangle = 0;
        for (const Step& step : k.steps) {
            switch (step.kind) {
            case Draw: {
                // Each its own run, as outside a walk; alternately two triangles of the four slots.
                const uint32_t t[3] = {0, 1 + (triangle & 1) * 2, 2};
                triangle++;
                rsp().drawTriangle(t[0], t[1], t[2]);
                const float4* screen = workload.screenPositions.data();
                const uint32_t* at = rsp().vertexIndices;
                const FixedRect covered = FixedRect(0, 0, 1280, 960).intersection(scissor).intersection(
                    triangleScreenBounds(screen[at[t[0]]], screen[at[t[1]]], screen[at[t[2]]]));
                if (!covered.isNull()) {
                    expected[color].first.merge(covered);
                    if (depth) expected[color].second.merge(covered);
                }
                break;
            }
            case Scissor:
                scissor = FixedRect(0, 0, step.value, 960);
                rdp().setScissor(0, 0, 0, step.value, 960);
                break;
            case DepthUpdate:
                depth = step.value != 0;
                rsp().setOtherModeL(1, 5, depth ? 0x20 : 0);
                break;
            case ColorImage:
                color = uint32_t(step.value);
                rdp().setColorImage(0, 2, 320, color);
                break;
            case FarVertex:
                vertex(verticesAt + 64, int16_t(step.value), 3, 0);
                rsp().loadVertices(verticesAt + 64, 1, 3);
                break;
            case FarPlace:
                rsp().modifyVertex(3, 24, uint32_t(step.value) << 16 | 100u);
                break;
            }
        }
        for (uint32_t i = 0; i < workload.fbPairCount; i++) {
            const FramebufferPair& p = workload.fbPairs[i];
            SCOPED_TRACE(p.colorAddress);
            ASSERT_EQ(expected.count(p.colorAddress), 1u);
            EXPECT_EQ(p.colorRect, expected[p.colorAddress].first);
            EXPECT_EQ(p.depthRect, expected[p.colorAddress].second);
        }
        EXPECT_EQ(workload.fbPairCount, expected.size());
    }
}

TEST_F(SceneTest, CullBitsDecideWindingFacingAndWhetherAnythingIsRecorded) {
    struct Case {
        const char* name;
        uint32_t cull;
        uint32_t a, b, c;
        std::vector<uint32_t> faces;
        uint32_t triangles;
        bool grows;
    } cases[] = {
        {"no culling", 0, 0, 1, 2, {0, 1, 2}, 1, true},
        {"cull back, facing", cullBack, 0, 1, 2, {0, 1, 2}, 1, true},
        {"cull back, turned away", cullBack, 0, 2, 1, {0, 2, 1}, 1, false},
        {"cull front reverses the corners", cullFront, 0, 1, 2, {2, 1, 0}, 1, false},
        {"cull front, turned away", cullFront, 0, 2, 1, {1, 2, 0}, 1, true},
        {"cull both records nothing", cullBoth, 0, 1, 2, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        buildScene();
        rsp().setGeometryMode(c.cull);
        rsp().drawTriangle(c.a, c.b, c.c);
        EXPECT_EQ(workload.faceIndices, c.faces);
        EXPECT_EQ(state->drawCall.triangleCount, c.triangles);
        EXPECT_EQ(!pair().colorRect.isNull(), c.grows);
        EXPECT_EQ(!pair().drawRect.isNull(), c.grows);
        EXPECT_EQ(rsp().vertexUsed.count(), c.triangles * 3);
    }
}

TEST_F(SceneTest, RectangleBoundsTruncateLeftAndRoundRightUpward) {
    // The viewport centred on the origin and a scissor reaching left of it let the
    // triangle's own bounds through.
    buildScene();
    viewport(viewportAt, 640, 480, 511, 0, 0, 511);
    rsp().setViewport(viewportAt);
    rdp().setScissor(0, -400, -400, 1280, 960);
    rsp().loadVertices(verticesAt, 3, 0);
    // Screen x = -1.5 for all three, y = 1, 2.25, 3.
    rsp().modifyVertex(0, 24, 0xFFFA0004);
    rsp().modifyVertex(1, 24, 0xFFFA0009);
    rsp().modifyVertex(2, 24, 0xFFFA000C);
    rsp().drawTriangle(0, 1, 2);
    EXPECT_EQ(pair().colorRect, FixedRect(-6, 4, -4, 12));
}

TEST_F(SceneTest, ATriangleOutsideTheViewportIsCountedButDrawsNothing) {
    buildScene();
    rsp().modifyVertex(0, 24, (2000u * 4) << 16);
    rsp().modifyVertex(1, 24, (2001u * 4) << 16);
    rsp().modifyVertex(2, 24, (2000u * 4) << 16 | 4);
    rsp().drawTriangle(0, 1, 2);
    EXPECT_EQ(state->drawCall.triangleCount, 1u);
    EXPECT_TRUE(pair().colorRect.isNull());
    EXPECT_FALSE(pair().drawRect.isNull());  // the scissor still counts as drawn
}

TEST_F(SceneTest, AProjectionChangeBetweenTrianglesClosesTheDrawCall) {
    buildScene();
    rsp().drawTriangle(0, 1, 2);
    rsp().drawTriangle(0, 1, 2);
    EXPECT_EQ(pair().projectionCount, 1u);
    EXPECT_EQ(state->drawCall.triangleCount, 2u);

    rsp().loadMatrix(projectionAt, mtxProjection | mtxLoad);
    rsp().loadVertices(verticesAt, 3, 0);
    EXPECT_EQ(pair().drawCallCount, 1u);  // flushed before the new projection
    rsp().drawTriangle(0, 1, 2);
    EXPECT_EQ(pair().projectionCount, 2u);
    EXPECT_EQ(pair().projections[1].index, 2u);
    EXPECT_EQ(state->drawCall.triangleCount, 1u);
}

TEST_F(SceneTest, TheVertexDepthTestDrawsOneVertexTrianglesAndMarksTheDrawCall) {
    buildScene();
    rsp().vertexTestZ(2);
    EXPECT_EQ(rsp().vertexTestIndex, 2u);
    EXPECT_EQ(rsp().vertexTestState, 0);
    EXPECT_EQ(workload.faceIndices, (std::vector<uint32_t>{2, 2, 2}));
    EXPECT_EQ(state->drawCall.vertexTestState, 1);  // taken when the draw call opened

    rsp().endVertexTestZ();
    EXPECT_EQ(workload.faceIndices, (std::vector<uint32_t>{2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(pair().drawCallCount, 1u);
    EXPECT_EQ(pair().projections[0].drawCalls[0].vertexTestState, 1);
    EXPECT_EQ(state->drawCall.vertexTestState, 2);
    EXPECT_EQ(state->frameOverrides.vertexTestCounting, 1);
}

// The drawn rectangle of a triangle: corners to quarter pixels, the upper left truncated and
// the lower right rounded up to whole pixels; a corner that is not a number counts as 0, an
// infinite one is cut by the viewport's clip and the scissor.
TEST_F(SceneTest, TriangleBoundsFromFractionalAndNonFiniteCorners) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float x0, y1;  // corner 0's x and corner 1's y; the rest as below
        FixedRect expected;
    };
    const Case cases[] = {
        {"fractional corners", 10.2f, 30.0f, FixedRect(40, 82, 404, 324)},
        {"a corner x that is not a number", nan, 30.0f, FixedRect(0, 82, 404, 324)},
        {"an infinite corner y", 10.2f, inf, FixedRect(40, 82, 404, 960)},
        {"a corner y far below the screen", 10.2f, -1e30f, FixedRect(40, 0, 404, 324)},
    };
    buildScene();
    rsp().clearGeometryMode(0xFFFFFFFF);  // no culling: every triangle is drawn
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.screenPositions[0] = {c.x0, 20.7f, 0.5f, 1.0f};
        workload.screenPositions[1] = {100.5f, c.y1, 0.5f, 1.0f};
        workload.screenPositions[2] = {50.0f, 80.25f, 0.5f, 1.0f};
        workload.fbPairs[workload.currentIndex()].colorRect = FixedRect();
        rsp().drawTriangle(0, 1, 2);
        EXPECT_EQ(pair().colorRect, c.expected);
    }
}


// The triangle bounds' fast form against the plain definition, corner by corner: each corner's
// x and y times four toward zero, and rounded up to a whole pixel times four, saturating, a
// corner that is not a number as 0; the least of the first and the greatest of the second.
// Every special value in every coordinate, then seeded mixes of them.
TEST(TriangleScreenBounds, MatchTheCornerByCornerDefinition) {
    auto saturate = [](double v) -> int32_t {
        if (std::isnan(v)) return 0;
        if (v >= 2147483648.0) return INT32_MAX;
        if (v < -2147483648.0) return INT32_MIN;
        return static_cast<int32_t>(v);
    };
    auto reference = [&](const float4 (&s)[3]) {
        FixedRect r;
        for (const float4& c : s) {
            r.ulx = std::min(r.ulx, saturate(4.0f * c.x));
            r.uly = std::min(r.uly, saturate(4.0f * c.y));
            r.lrx = std::max(r.lrx, saturate(4.0f * std::ceil(c.x)));
            r.lry = std::max(r.lry, saturate(4.0f * std::ceil(c.y)));
        }
        return r;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -0.0f, 0.2f, -0.2f, 0.75f, -0.75f, 1.0f, -1.0f, 159.5f, -3.25f, 8388607.5f, -8388607.5f,
                            8388608.0f, 16777216.0f, 536870880.0f, 536870912.0f, -536870912.0f, -536870944.0f, 2147483520.0f,
                            -2147483648.0f, 1e30f, -1e30f, inf, -inf, nan};
    float4 s[3] = {{10.5f, 20.25f, 0.5f, 0.0f}, {100.0f, -7.75f, 0.5f, 0.0f}, {-40.125f, 60.0f, 0.5f, 0.0f}};
    auto check = [&](const char* what) {
        SCOPED_TRACE(::testing::Message() << what << ": (" << s[0].x << ", " << s[0].y << ") (" << s[1].x << ", "
                                          << s[1].y << ") (" << s[2].x << ", " << s[2].y << ")");
        EXPECT_EQ(triangleScreenBounds(s[0], s[1], s[2]), reference(s));
    };
    check("plain corners");
    for (const float v : values) {
        for (int k = 0; k < 6; k++) {
            float& coordinate = k % 2 == 0 ? s[k / 2].x : s[k / 2].y;
            const float kept = coordinate;
            coordinate = v;
            check("one coordinate");
            coordinate = kept;
        }
    }
    uint32_t seed = 12345;
    auto pick = [&] {
        seed = seed * 1664525u + 1013904223u;
        return values[(seed >> 16) % std::size(values)];
    };
    for (int round = 0; round < 5000; round++) {
        for (float4& c : s) {
            c.x = pick();
            c.y = pick();
        }
        check("mixed");
    }
}

}  // namespace
}  // namespace gbitest
