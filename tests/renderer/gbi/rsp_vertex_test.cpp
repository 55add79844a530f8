// Vertex loads and what they record: transforms once per change, lights, fog and look-at
// vectors once per change, texture coordinates, the three vertex formats, the extended
// position arrays and changes to recorded vertices.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "renderer/gbi/rsp_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

constexpr Matrix shifted = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 1}};

class VertexTest : public RspTest {
protected:
    void SetUp() override {
        RspTest::SetUp();
        fixedMatrix(modelviewAt, shifted);
        rsp().loadMatrix(modelviewAt, mtxLoad);
        fixedMatrix(projectionAt, identity);
        rsp().loadMatrix(projectionAt, mtxProjection | mtxLoad);
        for (int i = 0; i < 4; i++) vertex(verticesAt + 16 * i, int16_t(i), 0, 0, 0, 0, 0x11223344u * (i + 1));
    }
};

TEST_F(VertexTest, LoadBoundsAndSharedTransforms) {
    // Count 0 records the pending world and view-projection transforms and no vertex.
    rsp().loadVertices(verticesAt, 0, 5);
    EXPECT_EQ(workload.worldTransforms.size(), 2u);
    EXPECT_EQ(workload.viewTransforms.size(), 2u);
    EXPECT_TRUE(workload.worldIndices.empty());
    EXPECT_EQ(rsp().projectionIndex, 0);

    // First slot 250 with 10 vertices would pass the buffer's end: nothing at all happens.
    fixedMatrix(modelviewAt, shifted);
    rsp().loadMatrix(modelviewAt, mtxLoad);
    rsp().loadVertices(verticesAt, 10, 250);
    EXPECT_EQ(workload.worldTransforms.size(), 2u);
    EXPECT_TRUE(workload.positions.empty());
    EXPECT_EQ(rsp().vertices[250][0], 0);
    EXPECT_EQ(rsp().modelViewProjChanged, 1);

    // Two loads without a matrix change in between share one world transform.
    rsp().loadVertices(verticesAt, 2, 0);
    rsp().loadVertices(verticesAt + 32, 2, 2);
    EXPECT_EQ(workload.worldTransforms.size(), 3u);
    EXPECT_EQ(workload.worldIndices, (VertexArray<uint16_t>{2, 2, 2, 2}));
    EXPECT_EQ(workload.worldVertexStarts, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(workload.positions[9], 3.0f);  // x of the fourth vertex
    EXPECT_EQ(workload.transformedPositions[3].x, 6.0f);  // moved by the modelview
    EXPECT_EQ(workload.positionDeltas.size(), 12u);
    EXPECT_EQ(workload.texcoordDeltas.size(), 8u);
    EXPECT_EQ(rsp().vertexIndices[3], 3u);
}

// A load that ends on the last of the 256 slots fills it, in every format; one slot more is
// refused whole.
TEST_F(VertexTest, ALoadEndingOnTheLastSlotFillsIt) {
    // Standard and extended vertices at 0x3000, PD vertices (12 bytes) at 0x3400.
    vertex(0x3000, 5, 6, 7);
    vertex(0x3010, 8, 9, 10);
    vertex(0x3018, 8, 9, 10);  // the second extended vertex (24 bytes each) over the standard one
    for (uint32_t i = 0; i < 2; i++) {
        half(0x3400 + 12 * i, int16_t(5 + 3 * i));
        half(0x3402 + 12 * i, int16_t(6 + 3 * i));
        half(0x3404 + 12 * i, int16_t(7 + 3 * i));
    }
    using Load = void (RSP::*)(uint32_t, uint32_t, uint32_t);
    const struct {
        const char* name;
        Load load;
        uint32_t address;
    } formats[] = {
        {"standard", &RSP::loadVertices, 0x3000},
        {"PD", &RSP::loadVerticesPD, 0x3400},
        {"extended", &RSP::loadVerticesEX, 0x3000},
    };
    const std::array<uint8_t, 16> zero{};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        workload.reset();
        std::memset(rsp().vertices[253], 0, 3 * 16);
        (rsp().*f.load)(f.address, 3, 254);
        EXPECT_TRUE(workload.positions.empty()) << "three vertices from slot 254 would pass the last slot";
        EXPECT_EQ(std::memcmp(rsp().vertices[254], zero.data(), 16), 0);
        (rsp().*f.load)(f.address, 2, 254);
        // The slot keeps x, y and z as console halves: x at byte 0 of the first word.
        EXPECT_EQ(workload.positions, (VertexArray<float>{5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(rsp().vertexIndices[254], 0u);
        EXPECT_EQ(rsp().vertexIndices[255], 1u);
        EXPECT_NE(std::memcmp(rsp().vertices[255], zero.data(), 16), 0);
    }
}

TEST_F(VertexTest, ALoadRecordsTheCombinedAndWorldMatricesAsTheirProducts) {
    // Dense fractions and a large translation, whose sums come out otherwise in another order,
    // a split matrix that is not the identity, and a second load after the modelview changes:
    // each matrix bit for bit the product of its operands.
    const Matrix modelview = {
        {0.3f, -1.7f, 0.01f, 0}, {2.9f, 0.45f, -0.6f, 0}, {-0.33f, 1.1f, 0.7f, 0}, {1000.3f, -999.7f, 3.3331f, 1}};
    const Matrix lens = {
        {1.3f, 0.21f, -0.37f, 0.05f}, {-0.19f, 1.7f, 0.43f, -0.07f}, {0.11f, -0.29f, -1.01f, -1}, {3.3f, -1.9f, -2.02f, 0.37f}};
    const Matrix split = {
        {0.9f, 0.1f, -0.13f, 0}, {-0.1f, 0.9f, 0.17f, 0}, {0.23f, -0.31f, 1.1f, 0}, {0.777f, -0.213f, 0.333f, 1}};
    floatMatrix(0x2000, split);
    rsp().loadViewSplitMatrix(0x2000);
    fixedMatrix(projectionAt, lens);
    rsp().loadMatrix(projectionAt, mtxProjection | mtxLoad);
    for (int load = 0; load < 2; load++) {
        SCOPED_TRACE(load);
        fixedMatrix(modelviewAt, load == 0 ? modelview : shifted);
        rsp().loadMatrix(modelviewAt, mtxLoad);
        rsp().loadVertices(verticesAt, 2, 0);
        const Float4x4& top = rsp().modelViewStack[rsp().modelViewStackSize - 1];
        const Float4x4 combined = top * rsp().viewProjStack[rsp().projectionStackSize - 1];
        const float4x4 world = std::bit_cast<float4x4>(top * rsp().splitMatrix);
        EXPECT_EQ(std::memcmp(&rsp().modelViewProj, &combined, sizeof combined), 0);
        EXPECT_EQ(std::memcmp(&workload.worldTransforms.back(), &world, sizeof world), 0);
    }
}

TEST_F(VertexTest, LightsFogAndLookAtAreRecordedOncePerChange) {
    light(0x2000, 0xFF8000, 0, 127, 0);
    light(0x2010, 0x00FF00, 127, 0, 0);
    light(0x2020, 0x202020, 0, 0, 0);  // the ambient light follows the two directional ones
    byte(0x2038, 0);
    byte(0x2039, 0);
    byte(0x203A, 127);  // a look-at direction
    for (uint8_t i = 0; i < 3; i++) rsp().setLight(i, 0x2000 + 16 * i);
    rsp().setNumLights(2);
    rsp().setLookAt(0, 0x2030);
    rsp().setFog(256, -128);
    rsp().setGeometryMode(RSP::geometryLighting | RSP::geometryFog | RSP::geometryTextureGen |
                          RSP::geometryTextureGenLinear);
    rsp().setTexture(0, 0, 1, 0x0800, 0x0400);
    state->drawAttributeChanges = 0;
    rsp().loadVertices(verticesAt, 2, 0);
    rsp().loadVertices(verticesAt, 2, 2);

    ASSERT_EQ(workload.lights.size(), 3u);
    EXPECT_EQ(workload.lights[0].col.x, 1.0f);
    EXPECT_EQ(workload.lights[0].col.y, 128 / 255.0f);
    EXPECT_EQ(workload.lights[0].colc.x, 1.0f);
    EXPECT_EQ(workload.lights[0].posDir.y, 127.0f);
    EXPECT_EQ(workload.lights[1].posDir.x, 127.0f);
    EXPECT_EQ(workload.lights[2].col.z, 32 / 255.0f);
    EXPECT_EQ(workload.lightCounts, (VertexArray<uint8_t>{3, 3, 3, 3}));
    EXPECT_EQ(workload.lightIndices, (VertexArray<uint16_t>{0, 0, 0, 0}));
    EXPECT_EQ(state->drawAttributeChanges, 1u << DrawAttributeLights);

    ASSERT_EQ(workload.fogs.size(), 1u);
    EXPECT_EQ(workload.fogs[0].mul, 256.0f);
    EXPECT_EQ(workload.fogIndices, (VertexArray<uint16_t>{1, 1, 1, 1}));

    ASSERT_EQ(workload.lookAts.size(), 1u);
    EXPECT_EQ(workload.lookAts[0].x.z, 1.0f);
    EXPECT_EQ(workload.lookAtIndices[0], 0 * 4 + 2 + 1);  // linear generation
    // Generated coordinates: the shader takes the scales.
    EXPECT_EQ(workload.texcoords[0], 2048.0f);
    EXPECT_EQ(workload.texcoords[1], 1024.0f);

    // A light change records the set again at the end of the list.
    rsp().setLightColor(1, 0xFF0000FF);
    rsp().loadVertices(verticesAt, 1, 0);
    ASSERT_EQ(workload.lights.size(), 6u);
    EXPECT_EQ(workload.lights[4].col.x, 1.0f);
    EXPECT_EQ(workload.lightIndices.back(), 3);
}

// Loads of every length up to nine and a few longer ones (a one-byte array then fills sixteen
// bytes and more), one after another into different slots and with the index values changing
// between them: each per-vertex array grows by the load, element by element as the vertices
// give them, and keeps what earlier loads recorded.
TEST_F(VertexTest, EachLoadAppendsItsVerticesToEveryArray) {
    light(0x2000, 0xFF8000, 0, 127, 0);
    light(0x2010, 0x202020, 0, 0, 0);
    for (uint8_t i = 0; i < 2; i++) rsp().setLight(i, 0x2000 + 16 * i);
    rsp().setNumLights(1);
    rsp().setFog(256, -128);
    rsp().setGeometryMode(RSP::geometryLighting | RSP::geometryFog);
    rsp().setTexture(0, 0, 1, 0x8000, 0x8000);
    for (int i = 0; i < 17; i++) {
        vertex(verticesAt + 16 * i, int16_t(10 * i + 1), int16_t(-3 * i), int16_t(i * i), int16_t(64 * i), int16_t(-32 * i),
               0x01020304u * uint32_t(i + 1));
    }

    const struct {
        uint32_t count, first;
    } loads[] = {{1, 0}, {2, 7}, {3, 1}, {4, 30}, {5, 3}, {6, 250}, {7, 100}, {8, 9}, {9, 0}, {12, 40}, {16, 64}, {17, 90}};
    for (const auto& l : loads) {
        SCOPED_TRACE(testing::Message() << "load of " << l.count << " at slot " << l.first);
        const Workload& w = workload;
        // What the earlier loads recorded, each array with the elements one vertex takes.
        const auto before = std::make_tuple(
            std::pair(w.positions, 3), std::pair(w.positionDeltas, 3), std::pair(w.texcoords, 2),
            std::pair(w.texcoordDeltas, 2), std::pair(w.normColors, 4), std::pair(w.viewProjIndices, 1),
            std::pair(w.worldIndices, 1), std::pair(w.fogIndices, 1), std::pair(w.lightIndices, 1),
            std::pair(w.lightCounts, 1), std::pair(w.lookAtIndices, 1), std::pair(w.transformedPositions, 1),
            std::pair(w.screenPositions, 1));
        const size_t n0 = w.worldIndices.size();
        rsp().loadVertices(verticesAt, l.count, l.first);
        const auto after = std::tie(w.positions, w.positionDeltas, w.texcoords, w.texcoordDeltas, w.normColors,
                                    w.viewProjIndices, w.worldIndices, w.fogIndices, w.lightIndices, w.lightCounts,
                                    w.lookAtIndices, w.transformedPositions, w.screenPositions);
        [&]<size_t... k>(std::index_sequence<k...>) {
            auto grown = [&](const auto& now, const auto& old) {
                EXPECT_EQ(now.size(), old.first.size() + size_t(old.second) * l.count);
                EXPECT_TRUE(std::equal(old.first.begin(), old.first.end(), now.begin(),
                                       [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; }));
            };
            (grown(std::get<k>(after), std::get<k>(before)), ...);
        }(std::make_index_sequence<13>());
        if (testing::Test::HasFailure()) return;

        const uint16_t world = uint16_t(workload.worldTransforms.size() - 1);
        const uint16_t lights = uint16_t(workload.lights.size() - 2);
        for (uint32_t i = 0; i < l.count; i++) {
            const size_t n = n0 + i;
            EXPECT_EQ(rsp().vertexIndices[l.first + i], n);
            EXPECT_EQ(workload.positions[3 * n], float(10 * i + 1));
            EXPECT_EQ(workload.positions[3 * n + 1], float(-3 * int(i)));
            EXPECT_EQ(workload.positions[3 * n + 2], float(i * i));
            for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(workload.normColors[4 * n + k], (i + 1) * (k + 1));
            EXPECT_EQ(workload.texcoords[2 * n], float(i));
            EXPECT_EQ(workload.texcoords[2 * n + 1], -0.5f * float(i));
            for (size_t k = 0; k < 3; k++) EXPECT_EQ(workload.positionDeltas[3 * n + k], 0.0f);
            for (size_t k = 0; k < 2; k++) EXPECT_EQ(workload.texcoordDeltas[2 * n + k], 0.0f);
            EXPECT_EQ(workload.viewProjIndices[n], rsp().viewProjIndex);
            EXPECT_EQ(workload.worldIndices[n], world);
            EXPECT_EQ(workload.fogIndices[n], 1);
            EXPECT_EQ(workload.lightIndices[n], lights);
            EXPECT_EQ(workload.lightCounts[n], 2);
            EXPECT_EQ(workload.lookAtIndices[n], 0);
            // Shifted by the world transform's x of 3 and y of the last load's count.
            EXPECT_EQ(workload.transformedPositions[n].x, float(10 * i + 4));
            EXPECT_EQ(workload.transformedPositions[n].w, 1.0f);
            // The screen position's w is a plain +0.
            EXPECT_EQ(std::bit_cast<uint32_t>(workload.screenPositions[n].w), 0u);
        }
        // The next load finds a changed world transform and a changed light set.
        const Matrix next = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, float(l.count), 0, 1}};
        fixedMatrix(modelviewAt, next);
        rsp().loadMatrix(modelviewAt, mtxLoad);
        rsp().setLightColor(0, 0x10203000u * (l.count + 1));
    }
}

TEST_F(VertexTest, TextureCoordinatesScaleByJustBelowOne) {
    vertex(verticesAt, 0, 0, 0, 32, -64);
    rsp().setTexture(0, 0, 1, 0xFFFF, 0x8000);
    rsp().loadVertices(verticesAt, 1, 0);
    EXPECT_EQ(workload.texcoords[0], static_cast<float>(32.0 * 65535 / 2097152.0));
    EXPECT_NEAR(workload.texcoords[0], 0.99998f, 1e-5f);
    EXPECT_NE(workload.texcoords[0], 1.0f);
    EXPECT_EQ(workload.texcoords[1], -1.0f);
}

TEST_F(VertexTest, TextureCoordinatesAreTheWholeProductRoundedOnce) {
    // Each coordinate is its whole-number product with the scale, rounded once to a float at
    // 2^-21: products past 24 bits round (to even at a tie), and a zero product is +0 whatever
    // the coordinate's sign.
    const struct {
        int16_t s, t;
        uint16_t scaleS, scaleT;
    } cases[] = {
        {32767, -32768, 0xFFFF, 0xFFFF},  // both extremes, far past 24 bits
        {257, 259, 65281, 65281},          // 2^24 + 1 rounds down to even; 259 * 65281 rounds up
        {12345, -12345, 0x8001, 0x8001},
        {-1, -32768, 0, 0},                // zero scales: +0, not -0
        {0, 0, 0xFFFF, 1},
        {-7, 3, 3, 0x7FFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " x " << c.scaleS << ", " << c.t << " x " << c.scaleT);
        workload.reset();
        vertex(verticesAt, 0, 0, 0, c.s, c.t);
        vertex(verticesAt + 16, 1, 2, 3, c.t, c.s);
        rsp().setTexture(0, 0, 1, c.scaleS, c.scaleT);
        rsp().loadVertices(verticesAt, 2, 0);
        const auto expected = [](int32_t v, uint16_t scale) {
            const int32_t product = v * static_cast<int32_t>(scale);
            return std::bit_cast<uint32_t>(static_cast<float>(static_cast<double>(product) / 2097152.0));
        };
        ASSERT_EQ(workload.texcoords.size(), 4u);
        EXPECT_EQ(std::bit_cast<uint32_t>(workload.texcoords[0]), expected(c.s, c.scaleS));
        EXPECT_EQ(std::bit_cast<uint32_t>(workload.texcoords[1]), expected(c.t, c.scaleT));
        EXPECT_EQ(std::bit_cast<uint32_t>(workload.texcoords[2]), expected(c.t, c.scaleS));
        EXPECT_EQ(std::bit_cast<uint32_t>(workload.texcoords[3]), expected(c.s, c.scaleT));
    }
}

TEST_F(VertexTest, AChangedVertexThatATriangleUsesIsCopiedFirst) {
    rsp().setGeometryMode(0);
    rsp().loadVertices(verticesAt, 4, 0);
    rdp().setColorImage(0, 2, 320, 0x100000);
    rsp().drawTriangle(0, 1, 2);
    rsp().modifyVertex(0, 16, 0xA1B2C3D4);
    // The triangle keeps vertex 0 and its colour; slot 0 now names the copy.
    ASSERT_EQ(workload.worldIndices.size(), 5u);
    EXPECT_EQ(workload.faceIndices[0], 0u);
    EXPECT_EQ(workload.normColors[0], 0x11);
    EXPECT_EQ(rsp().vertexIndices[0], 4u);
    EXPECT_EQ(workload.normColors[16], 0xA1);
    EXPECT_EQ(workload.normColors[19], 0xD4);
    EXPECT_EQ(workload.positions[12], workload.positions[0]);
    EXPECT_EQ(workload.screenPositions.size(), 5u);
    EXPECT_FALSE(rsp().vertexUsed.test(0));

    // An unused vertex changes in place.
    rsp().modifyVertex(3, 20, 0x0040FFE0);
    EXPECT_EQ(workload.worldIndices.size(), 5u);
    EXPECT_EQ(workload.texcoords[6], 2.0f);
    EXPECT_EQ(workload.texcoords[7], -1.0f);
    rsp().modifyVertex(3, 28, 0x8000);
    EXPECT_EQ(workload.screenPositions[3].z, 0.5f);
    EXPECT_EQ(workload.modifyPositions, (std::vector<uint32_t>{7, 0x8000}));
}

// A change through a slot that names no recorded vertex writes nothing: not the recorded
// vertices, not the storage past them, not the changed screen places. The slot is past the
// buffer, or holds an index at or past the vertex count (left from an emptied workload).
TEST_F(VertexTest, AChangeThroughASlotNamingNoRecordedVertexWritesNothing) {
    const struct {
        const char* name;
        uint16_t slot;
        uint32_t index;  // what the slot holds (a slot in the buffer)
    } cases[] = {
        {"past the buffer", uint16_t(RSP::vertexSlots), 0},
        {"far past the buffer", 0x7FFF, 0},
        {"the vertex count", 5, 4},
        {"past the vertex count", 5, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        rsp().loadVertices(verticesAt, 4, 0);
        // The storage past the four vertices holds a pattern, and the used flags name vertex 0.
        constexpr size_t room = 64;
        workload.normColors.resize(4 * room, 0x5A);
        workload.texcoords.resize(2 * room, 7.0f);
        workload.fogIndices.resize(room, 9);
        workload.normColors.resize(16);
        workload.texcoords.resize(8);
        workload.fogIndices.resize(4);
        std::fill(std::begin(rsp().vertexUsed.flags), std::end(rsp().vertexUsed.flags), uint8_t{0});
        if (c.slot < RSP::vertexSlots) rsp().vertexIndices[c.slot] = c.index;
        const std::vector<uint8_t> colors(workload.normColors.begin(), workload.normColors.end());
        const std::vector<float> texcoords(workload.texcoords.begin(), workload.texcoords.end());
        std::vector<std::array<float, 4>> screen;
        for (const float4& p : workload.screenPositions) screen.push_back(std::bit_cast<std::array<float, 4>>(p));
        for (uint16_t kind : {16, 20, 24, 28}) rsp().modifyVertex(c.slot, kind, 0xA1B2C3D4u);
        EXPECT_EQ(workload.worldIndices.size(), 4u);
        EXPECT_TRUE(workload.modifyPositions.empty());
        workload.normColors.resize(4 * room);  // storage as it stands
        workload.texcoords.resize(2 * room);
        workload.fogIndices.resize(room);
        for (size_t i = 0; i < 16; i++) EXPECT_EQ(workload.normColors[i], colors[i]) << i;
        for (size_t i = 16; i < 4 * room; i++) EXPECT_EQ(workload.normColors[i], 0x5A) << i;
        for (size_t i = 0; i < 8; i++) EXPECT_EQ(workload.texcoords[i], texcoords[i]) << i;
        for (size_t i = 8; i < 2 * room; i++) EXPECT_EQ(workload.texcoords[i], 7.0f) << i;
        for (size_t i = 4; i < room; i++) EXPECT_EQ(workload.fogIndices[i], 9) << i;
        for (size_t i = 0; i < 4; i++) {
            const std::array<float, 4> now = std::bit_cast<std::array<float, 4>>(workload.screenPositions[i]);
            EXPECT_EQ(now, screen[i]) << i;
        }
    }
}

TEST_F(VertexTest, PDAndExtendedFormatsFillTheSameSlots) {
    // PD: 12-byte vertices whose colour comes from a table by byte offset.
    constexpr uint32_t pd = 0x3004, table = 0x3800;
    half(pd, 7);
    half(pd + 2, 8);
    half(pd + 4, 9);
    byte(pd + 7, 6);  // colour offset
    half(pd + 8, 64);
    for (uint32_t k = 0; k < 4; k++) byte(table + 6 + k, static_cast<uint8_t>(0xC0 + k));
    rsp().setVertexColorBase(table);
    rsp().loadVerticesPD(pd, 1, 10);
    EXPECT_EQ(workload.positions, (VertexArray<float>{7, 8, 9}));
    EXPECT_EQ(workload.normColors, (VertexArray<uint8_t>{0xC0, 0xC1, 0xC2, 0xC3}));

    // Extended: 24-byte vertices carrying a second position; the difference is the delta.
    constexpr uint32_t ex = 0x3100;
    vertex(ex, 10, 20, 30);
    half(ex + 16, 4);
    half(ex + 18, 25);
    half(ex + 20, 30);
    rsp().loadVerticesEX(ex, 1, 11);
    EXPECT_EQ(workload.positionDeltas, (VertexArray<float>{0, 0, 0, 6, -5, 0}));
    EXPECT_EQ(workload.positions.size(), 6u);
    EXPECT_EQ(workload.texcoordDeltas.size(), 4u);
    EXPECT_EQ(rsp().vertexIndices[11], 1u);
}

TEST_F(VertexTest, PlainFormatsRecordNoSecondPositionInUsedStorage) {
    // The delta arrays' storage still holds an earlier frame's deltas when the workload is
    // emptied for the next: a load of a format without a second position writes zeros there.
    const struct {
        const char* name;
        void (RSP::*load)(uint32_t, uint32_t, uint32_t);
        uint32_t address;
    } loads[] = {{"standard", &RSP::loadVertices, verticesAt}, {"PD", &RSP::loadVerticesPD, 0x3004}};
    for (const auto& l : loads) {
        SCOPED_TRACE(l.name);
        workload.positionDeltas.assign(64, 7.0f);
        workload.texcoordDeltas.assign(64, -3.0f);
        workload.reset();
        (rsp().*l.load)(l.address, 4, 2);
        EXPECT_EQ(workload.positionDeltas, VertexArray<float>(12, 0.0f));
        EXPECT_EQ(workload.texcoordDeltas, VertexArray<float>(8, 0.0f));
    }
}

// A position array replaces the positions before the transform reads them; everything else a
// load records is what the same load without the array records, with the texture coordinates
// given or generated.
TEST_F(VertexTest, ExtendedArraysReplacePositionsFromFloats) {
    // Floats for the vertices at 0x1310 onward, referenced from 0x1300: index 1 of the array.
    constexpr uint32_t floats = 0x4000;
    for (uint32_t i = 0; i < 9; i++) floatWord(floats + 4 * i, 0.5f * i);
    vertex(verticesAt + 16, 5, 6, 7, 64, -96, 0x0A0B0C0Du);
    vertex(verticesAt + 32, -5, 9, 1, -32, 128, 0x01020304u);
    const struct {
        uint32_t geometry;
    } cases[] = {{0}, {RSP::geometryLighting | RSP::geometryTextureGen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "geometry mode 0x" << std::hex << c.geometry);
        workload.reset();
        rsp().setGeometryMode(c.geometry);
        rsp().setTexture(0, 0, 1, 0x8000, 0x4000);
        rsp().setVertexArray(0, 0, floats, verticesAt);
        rsp().loadVertices(verticesAt + 16, 2, 0);
        rsp().setVertexArray(1, 0, floats, verticesAt);
        rsp().loadVertices(verticesAt + 16, 2, 2);
        ASSERT_EQ(workload.worldIndices.size(), 4u);
        EXPECT_EQ(std::vector<float>(workload.positions.begin() + 6, workload.positions.end()),
                  (std::vector<float>{1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f}));
        EXPECT_EQ(workload.transformedPositions[2].x, 4.5f);
        EXPECT_EQ(workload.transformedPositions[3].w, 1.0f);
        // Vertices 2 and 3 are 0 and 1 again, bit for bit, in every other array.
        auto same = [](const auto& v, size_t per) {
            EXPECT_EQ(std::memcmp(v.data(), v.data() + 2 * per, 2 * per * sizeof(v[0])), 0);
        };
        same(workload.texcoords, 2);
        same(workload.normColors, 4);
        same(workload.positionDeltas, 3);
        same(workload.texcoordDeltas, 2);
        same(workload.viewProjIndices, 1);
        same(workload.worldIndices, 1);
        same(workload.fogIndices, 1);
        same(workload.lightIndices, 1);
        same(workload.lightCounts, 1);
        same(workload.lookAtIndices, 1);
        EXPECT_EQ(workload.normColors[4], 0x01);
        EXPECT_EQ(workload.texcoords[1], c.geometry != 0 ? 16384.0f : -0.75f);  // the scale, or -96 x 0x4000 by 2^-21
        EXPECT_EQ(rsp().vertexIndices[3], 3u);
    }
}

}  // namespace
}  // namespace gbitest
