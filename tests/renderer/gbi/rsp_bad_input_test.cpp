// Hostile command fields: indices past their arrays, addresses leaving the memory image,
// stale vertex slots and non-finite positions. Run under AddressSanitizer, nothing may be
// read or written outside the image or the state's arrays.
#include <functional>

#include "renderer/gbi/rsp_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

using BadInputTest = RspTest;

// Each case applies its calls to a freshly built scene of three vertices and then checks that
// counts and matrices kept sensible values. Reads and writes that leave the image without changing
// a checked value are caught by AddressSanitizer alone.
TEST_F(BadInputTest, HostileFieldsTouchNothingOutsideTheImageOrTheArrays) {
    // A segment whose base lies in the last 8 bytes of the image: every record read through
    // it would run past the end.
    constexpr uint32_t endSegment = 0x03000000;
    using Self = std::remove_reference_t<decltype(*this)>;
    struct Case {
        const char* name;
        std::function<void(Self&)> apply;
        // May be null, when the case makes its checks inside apply or when running through without
        // a sanitizer report is the whole test.
        std::function<void(Self&)> check;
    } cases[] = {
        {"255 directional lights",
         [](Self& t) {
             t.rsp().setNumLights(255);
             t.rsp().setGeometryMode(RSP::geometryLighting);
             t.rsp().loadVertices(t.verticesAt, 3, 0);
             t.rsp().drawTriangle(0, 1, 2);
             // The flush belongs to the case: it is what files the pending triangle's draw call,
             // so the light count is used both by the vertex load and here.
             t.state->flush();
         },
         [](Self& t) {
             EXPECT_EQ(t.workload.lights.size(), 8u);
             EXPECT_EQ(t.workload.lightCounts.back(), 8);
         }},
        {"light 8 and light colour 200",
         [](Self& t) {
             t.rsp().setLight(8, t.verticesAt);
             t.rsp().setLightColor(200, 0xFFFFFFFF);
         },
         [](Self& t) { EXPECT_EQ(t.rsp().lightsChanged, 0); }},
        {"clip ratio 4", [](Self& t) { t.rsp().setClipRatio(4, 1); },
         [](Self& t) { EXPECT_EQ(t.rsp().viewportChanged, 0); }},
        {"triangle slot 300 and raw index past the vertices",
         [](Self& t) {
             t.rsp().drawTriangle(0, 300, 1);
             // The scene has vertices 0 to 2, so raw index 3 is the first one past them. One bad
             // index drops the whole triangle; no part of its face may be stored.
             t.rsp().drawIndexedTriangle(0, 1, 3, true);
         },
         [](Self& t) {
             EXPECT_TRUE(t.workload.faceIndices.empty());
             EXPECT_EQ(t.state->drawCall.triangleCount, 0u);
         }},
        {"branches on slots 300 and 0xFFFF",
         [](Self& t) {
             DisplayListCursor cursor = t.at(0x800);
             t.rsp().branchZ(0x2000, 300, 0xFFFFFFFF, &cursor);
             t.rsp().branchW(0x2000, 0xFFFF, 0xFFFFFFFF, &cursor);
             // A taken branch would move the cursor towards 0x2000. A slot that does not exist has
             // no depth to compare, so the cursor has to stay.
             EXPECT_EQ(cursor, t.at(0x800));
         },
         nullptr},
        {"segment 255", [](Self& t) { t.rsp().setSegment(255, 0x1000); }, nullptr},
        {"records through a bit-31 segment at the image end",
         [](Self& t) {
             t.state->setExtendedAddressing(true);
             // Bit 31 marks the base as an extended address, which is why extended addressing is
             // switched on first. Only 8 bytes remain behind the base, while a matrix alone needs
             // 64.
             t.rsp().setSegment(3, 0x80000000u | (memorySize - 8));
             t.rsp().loadMatrix(endSegment, mtxLoad);
             t.rsp().loadMatrixFloat(endSegment, mtxProjection | mtxLoad);
             t.rsp().forceMatrix(endSegment);
             t.rsp().loadViewSplitMatrix(endSegment);
             t.rsp().loadProjSplitMatrix(endSegment);
             t.rsp().setLight(0, endSegment);
             t.rsp().setLookAt(0, endSegment);
             t.rsp().setViewport(endSegment);
             t.rsp().loadVertices(endSegment, 32, 0);
             t.rsp().loadVerticesPD(endSegment, 32, 0);
             t.rsp().loadVerticesEX(endSegment, 32, 0);
         },
         [](Self& t) {
             // These are the scene's own values: the modelview's translation, the viewport scale
             // and the three vertices. A record that is refused must not be applied in part.
             EXPECT_EQ(t.rsp().modelViewStack[0].r[3].z, -10.0f);
             EXPECT_EQ(t.rsp().modelViewProjInserted, 0);
             EXPECT_EQ(t.rsp().viewportStack[0].scale.x, 160.0f);
             EXPECT_EQ(t.workload.worldIndices.size(), 3u);
         }},
        {"a load whose first vertices fit and whose last ones run past the image end",
         [](Self& t) {
             t.rsp().loadMatrix(memorySize - 32, mtxLoad);
             // Vertices take 16 bytes each, so two of the four fit in the last 32 bytes. The load
             // is still refused as a whole, and the vertex count stays 3 instead of growing to 5.
             t.rsp().loadVertices(memorySize - 32, 4, 0);
         },
         [](Self& t) {
             EXPECT_EQ(t.rsp().modelViewStack[0].r[3].z, -10.0f);
             EXPECT_EQ(t.workload.worldIndices.size(), 3u);
         }},
        {"extended addresses past the usable image",
         [](Self& t) {
             t.state->setExtendedAddressing(true);
             // 0xFFFFFFF8 plus the 64 bytes of a matrix wraps to 0x38 in 32 bits, which a check of
             // the end address alone would take for a place inside the image.
             t.rsp().loadMatrix(0xFFFFFFF8u, mtxLoad);
             t.rsp().loadVertices(0x9FFFFFF0u, 1, 0);
         },
         [](Self& t) { EXPECT_EQ(t.workload.worldIndices.size(), 3u); }},
        {"a colour table and float arrays at the image end",
         [](Self& t) {
             t.rsp().setVertexColorBase(memorySize - 8);
             // Offset 255 from a table base 8 bytes before the end points 247 bytes past the
             // image.
             t.byte(0x3007, 0xFF);  // colour offset 255: past the end
             t.rsp().loadVerticesPD(0x3000, 1, 0);
             t.rsp().setVertexArray(1, 0, memorySize - 8, t.verticesAt);
             t.rsp().setVertexArray(1, 1, 0x00FFFFF8, 0);
             t.rsp().loadVertices(t.verticesAt + 32, 1, 0);
         },
         [](Self& t) {
             // Colours take four values per vertex, so index 12 is the first component of vertex
             // 3, the one loaded from 0x3000.
             EXPECT_EQ(t.workload.normColors[12], 0);  // the colour read was dropped
             // Positions take three values per vertex, so index 13 is the y of vertex 4, loaded
             // last; it keeps the 5 of its own record.
             EXPECT_EQ(t.workload.positions[13], 5.0f);  // the float read was dropped
         }},
        {"stale slots after the workload was reset",
         [](Self& t) {
             // The reset empties the workload's vertex arrays, while the slots still hold the
             // indices the scene gave them. Each call below must compare those indices with the
             // arrays as they are now.
             t.workload.reset();
             t.rsp().drawTriangle(0, 1, 2);
             t.rsp().modifyVertex(1, 16, 0xFFFFFFFF);
             t.rsp().vertexTestZ(2);
             t.rsp().endVertexTestZ();
             DisplayListCursor cursor = t.at(0x800);
             t.rsp().branchZ(0x2000, 1, 0xFFFFFFFF, &cursor);
             // Checked here because the cursor is local to this lambda.
             EXPECT_EQ(cursor, t.at(0x800));
         },
         [](Self& t) {
             EXPECT_TRUE(t.workload.faceIndices.empty());
             EXPECT_TRUE(t.workload.normColors.empty());
         }},
        {"other-mode fields wider than the word",
         [](Self& t) {
             // In C++, shifting a 32-bit value by 32 or more is undefined, so fields such as 64,
             // 200 and 300 must be limited before they serve as shift counts.
             t.rsp().setOtherModeL(64, 0, 5);
             t.rsp().setOtherModeH(200, 300, 7);
         },
         [](Self& t) {
             EXPECT_EQ(t.rsp().otherModeStack[0].low, 5u);
             // The low byte 0xFF already contains the bits of 7, so the expected word is
             // 0x00080CFF.
             EXPECT_EQ(t.rsp().otherModeStack[0].high, 0x00080CFFu | 7u);
         }},
        {"editing groups of transforms the workload no longer has",
         [](Self& t) {
             t.workload.transformsByAddress.insert({t.modelviewAt, 999});
             t.workload.transformsByAddress.insert({t.modelviewAt, 1});
             // The index 999 is planted both in the address map and in the group list, so an edit
             // that follows either one has to check it against the transforms present.
             t.workload.worldGroupIndices.push_back(999);
             t.rsp().matrixGroup(t.modelviewAt, false, true, 1, MatrixGroupSettings{}, 1, 1);
         },
         nullptr},
        {"a vertex at w = 0 keeps non-finite screen positions and draws safely",
         [](Self& t) {
             // The modelview moves the vertex by -10 in z, so z = 10 ends at 0, and w with it. The
             // division by w then has no finite result.
             t.vertex(0x3100, 0, 0, 10);  // on the camera: w = 0
             t.rsp().loadVertices(0x3100, 1, 3);
             t.rsp().drawTriangle(0, 1, 3);
         },
         [](Self& t) {
             EXPECT_FALSE(std::isfinite(t.workload.screenPositions[3].x));
             // The triangle is still counted; a non-finite corner is no reason to drop it at this
             // stage.
             EXPECT_EQ(t.state->drawCall.triangleCount, 1u);
         }},
        {"a framebuffer pair reaching past the image end",
         [](Self& t) {
             // The address leaves 640 bytes, exactly one row of 320 pixels at 2 bytes each, while
             // the rectangle below covers 1280 / 4 by 960 / 4, or 320 by 240 pixels.
             t.workload.addEntry(memorySize - 640, 0, 2, 320, 0);
             t.workload.fbPairs[t.workload.fbPairCount - 1].colorRect = FixedRect(0, 0, 1280, 960);
             t.state->submitFramebufferPair(5);
         },
         [](Self& t) {
             const Framebuffer* f = t.state->framebufferManager.get(memorySize - 640);
             ASSERT_NE(f, nullptr);
             // The hash is limited to the bytes the image really has, not the 153600 of the full
             // 240 rows.
             EXPECT_EQ(f->ramHashBytes, 640u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once before the test body, so it is called again here to give
        // each case a new state; otherwise the segments, light counts and planted indices of one
        // case would reach the next.
        SetUp();
        buildScene();
        c.apply(*this);
        if (c.check) c.check(*this);
    }
}

// A matrix whose 64 bytes lie wholly inside the image loads, up to its last byte; one that
// starts a row (the addresses are whole rows of 8 bytes) or more too late is left out, and
// the modelview stays what it was.
TEST_F(BadInputTest, AMatrixLoadsOnlyWhereItsSixtyFourBytesLieInTheImage) {
    // With 64 bytes of room the matrix ends on the image's last byte and its 7 arrives; with 56 or
    // 8 the scene's -10 stays.
    const struct {
        uint32_t room;  // bytes from the matrix to the image end
        float z;        // the modelview's [3][2] after the load
    } cases[] = {{64, 7.0f}, {56, -10.0f}, {8, -10.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        // The scene is rebuilt for each row, or the 7 loaded by the first would still be there
        // when the refused loads are checked.
        SetUp();
        buildScene();
        fixedMatrix(memorySize - 64, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 7, 1}});
        rsp().loadMatrix(memorySize - c.room, mtxLoad);
        EXPECT_EQ(rsp().modelViewStack[0].r[3].z, c.z);
    }
}

}  // namespace
}  // namespace gbitest
