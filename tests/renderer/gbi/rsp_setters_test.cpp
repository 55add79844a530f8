// The geometry state's setters: viewports, other modes, geometry modes, look-at vectors,
// matrix groups, depth and w branches, and the indices they refuse.
#include "renderer/gbi/rsp_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

TEST_F(RspTest, ViewportsScaleToPixelsAndMoveByTheImageOrigin) {
    // Scale and translation arrive in quarter pixels for x and y, so 640 / 4 = 160 and 480 / 4 =
    // 120, while z is divided by 1024.
    viewport(0x1000, 640, 480, 511, 640, 480, 511);
    rsp().setViewport(0x1000);
    const RSPViewport& v = rsp().viewportStack[0];
    EXPECT_EQ(v.scale.x, 160.0f);
    EXPECT_EQ(v.scale.y, 120.0f);
    EXPECT_EQ(v.scale.z, 511 / 1024.0f);
    EXPECT_NEAR(v.scale.z, 0.499f, 1e-3f);
    EXPECT_EQ(v.translate.x, 160.0f);
    EXPECT_EQ(v.translate.y, 120.0f);
    EXPECT_EQ(v.translate.z, 511 / 1024.0f);
    // With no setViewportAlign call the level holds 2048, and with that value the translation
    // stays the plain 640 / 4.
    EXPECT_EQ(rsp().viewportOriginStack[0], 2048);
    EXPECT_EQ(rsp().viewportChanged, 1);

    // Origin 512 of a 320-pixel image moves x by 160 pixels (640 quarter pixels), then the
    // offsets apply; a pushed level keeps the one below.
    rdp().setColorImage(0, 2, 320, 0x100000);
    rsp().pushViewport();
    // The 320-pixel colour image set above gives the origin its scale: 512 / 1024 x 320 = 160
    // pixels. With the offsets, x becomes 1288 / 4 = 322 and y 476 / 4 = 119.
    rsp().setViewportAlign(512, 8, -4);
    rsp().setViewport(0x1000);
    EXPECT_EQ(rsp().viewportStack[1].translate.x, (640 + 640 + 8) / 4.0f);
    EXPECT_EQ(rsp().viewportStack[1].translate.y, (480 - 4) / 4.0f);
    EXPECT_EQ(rsp().viewportOriginStack[1], 512);
    EXPECT_EQ(rsp().viewportStack[0].translate.x, 160.0f);
    // Cleared here so that the flag checked below can only come from a pop. The second pop finds
    // just the bottom level, which has to stay.
    rsp().viewportChanged = 0;
    rsp().popViewport();
    rsp().popViewport();
    EXPECT_EQ(rsp().viewportStackSize, 1);
    EXPECT_EQ(rsp().viewportChanged, 1);
}

TEST_F(RspTest, OtherModeFieldsReplaceTheirBitsAndReachTheRasteriser) {
    struct Case {
        const char* name;
        bool high;
        // The data comes already shifted into place. For length 2 and shift 4 the mask is 0x30:
        // clearing it in 0xFFFFFFFF and adding 0x20 gives 0xFFFFFFEF. Length 32 must cover the
        // whole word, which a plain 32-bit 1 << 32 could not express.
        uint32_t length, shift, data, expected;
    } cases[] = {
        {"depth update field of L", false, 2, 4, 0x20, 0xFFFFFFEF},
        {"a whole word", false, 32, 0, 0x12345678, 0x12345678},
        {"cycle type of H", true, 2, 20, 0x00100000, 0xFFDFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        rsp().setOtherMode(0xFFFFFFFF, 0xFFFFFFFF);
        // Cleared after the word is filled with ones, so the mark checked below belongs to the
        // field setter alone.
        state->drawAttributeChanges = 0;
        if (c.high) {
            rsp().setOtherModeH(c.length, c.shift, c.data);
        } else {
            rsp().setOtherModeL(c.length, c.shift, c.data);
        }
        const RSP::OtherMode& top = rsp().otherModeStack[0];
        EXPECT_EQ(c.high ? top.high : top.low, c.expected);
        // The other word must keep all its ones, which shows that the L and H setters don't touch
        // each other's half.
        EXPECT_EQ(c.high ? top.low : top.high, 0xFFFFFFFFu);
        EXPECT_EQ(c.high ? rdp().otherModeH : rdp().otherModeL, c.expected);
        EXPECT_EQ(state->drawAttributeChanges, 1u << DrawAttributeOtherMode);
    }

    // A pop hands the level below back to the rasteriser.
    rsp().pushOtherMode();
    // The last case changed only H, so the level below still has L as all ones, and that is the
    // value the pop must bring back.
    rsp().setOtherMode(1, 2);
    rsp().popOtherMode();
    EXPECT_EQ(rdp().otherModeL, 0xFFFFFFFFu);
}

// The steps share one state and depend on their order. The first result has 0x00800000 besides the
// bits set, so the mode starts with that bit. modifyGeometryMode ANDs with its first argument,
// then ORs the second: 0x0F000004 becomes 0x00000004, then 0x01000004. Setting 0 still marks the
// attribute, but a push, or a pop at the bottom level, does not.
TEST_F(RspTest, GeometryModeStackMarksTheAttributeOnEveryChange) {
    struct Step {
        void (*apply)(RSP&);
        uint32_t expected;
        bool marks;
    } steps[] = {
        {[](RSP& r) { r.setGeometryMode(0x0F000004); }, 0x0F800004, true},
        {[](RSP& r) { r.pushGeometryMode(); }, 0x0F800004, false},
        {[](RSP& r) { r.clearGeometryMode(0x00800000); }, 0x0F000004, true},
        {[](RSP& r) { r.modifyGeometryMode(0x00FFFFFF, 0x01000000); }, 0x01000004, true},
        {[](RSP& r) { r.setGeometryMode(0); }, 0x01000004, true},
        {[](RSP& r) { r.popGeometryMode(); }, 0x0F800004, true},
        {[](RSP& r) { r.popGeometryMode(); }, 0x0F800004, false},
    };
    int i = 0;
    for (const Step& s : steps) {
        state->drawAttributeChanges = 0;
        s.apply(rsp());
        EXPECT_EQ(rsp().geometryMode(), s.expected) << i;
        EXPECT_EQ(state->drawAttributeChanges, s.marks ? 1u << DrawAttributeGeometryMode : 0u) << i;
        i++;
    }
}

TEST_F(RspTest, LookAtDirectionsAreUnitLengthOrZero) {
    struct Case {
        int8_t x, y, z;
        float ex, ey, ez;
    } cases[] = {{0, 0, 0, 0, 0, 0}, {0, 0, 127, 0, 0, 1}, {-3, 4, 0, -0.6f, 0.8f, 0}};
    for (const Case& c : cases) {
        // The look-at vector is read from a light's direction bytes. (-3, 4, 0) has length 5 and
        // gives (-0.6, 0.8, 0); the zero vector must stay zero, since dividing by its length would
        // give NaN.
        light(0x1000, 0, c.x, c.y, c.z);
        rsp().setLookAt(1, 0x1000);
        EXPECT_FLOAT_EQ(rsp().lookAt[1].x, c.ex);
        EXPECT_FLOAT_EQ(rsp().lookAt[1].y, c.ey);
        EXPECT_FLOAT_EQ(rsp().lookAt[1].z, c.ez);
    }
}

TEST_F(RspTest, MatrixGroupStacksHoldTwoHundredFiftySixLevels) {
    const MatrixGroupSettings settings{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1};
    // The stack starts with one level, so id n lands at index n. Id 255 fills index 255, and id
    // 256 finds no room and replaces it.
    for (uint32_t id = 1; id <= 256; id++) rsp().matrixGroup(id, true, false, 0, settings, 0, 0);
    EXPECT_EQ(rsp().modelViewGroupStackSize, 256);
    EXPECT_EQ(rsp().modelViewGroups[255].id, 256u);  // the last push overwrote the top
    EXPECT_EQ(rsp().modelViewGroups[254].id, 254u);
    EXPECT_EQ(rsp().modelViewGroups[255].aspect, 11);
    EXPECT_EQ(rsp().modelViewGroupChanged, 1);
    EXPECT_EQ(rsp().projGroupStackSize, 1);

    // 256 levels less 255 leave the bottom one, which the next pop must not remove.
    rsp().popMatrixGroup(255, false);
    EXPECT_EQ(rsp().modelViewGroupStackSize, 1);
    rsp().popMatrixGroup(1, false);
    EXPECT_EQ(rsp().modelViewGroupStackSize, 1);
}

TEST_F(RspTest, EditingByAddressChangesOnlyEditableRecordedGroups) {
        fixedMatrix(0x1000, identity);
    fixedMatrix(0x1040, identity);
    vertex(0x1100, 0, 0, 0);
    const MatrixGroupSettings editable{2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 1};
    const MatrixGroupSettings locked{2, 2, 2, 2, 2, 0, 0, 2, 2, 1, 0, 0};
    // Two world transforms from two addresses, each under its own group.
    rsp().matrixGroup(7, false, false, 1, editable, 0, 0);
    rsp().loadMatrix(0x1000, mtxLoad);
    // The vertex load is what records the pending world transform together with its group. Without
    // it the next loadMatrix would replace the transform before it reached the workload.
    rsp().loadVertices(0x1100, 1, 0);
    rsp().matrixGroup(8, false, false, 1, locked, 0, 0);
    rsp().loadMatrix(0x1040, mtxLoad);
    rsp().loadVertices(0x1100, 1, 0);
    ASSERT_EQ(workload.matrixGroups.size(), 3u);

    const MatrixGroupSettings edit{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
    // With the last two arguments at 1, the first is the address the matrix was loaded from, not
    // an id, so the recorded group keeps id 7 while its mode and settings are replaced.
    rsp().matrixGroup(0x1000, false, false, 3, edit, 1, 1);
    rsp().matrixGroup(0x1040, false, false, 3, edit, 1, 1);
    EXPECT_EQ(workload.matrixGroups[1].id, 7u);
    EXPECT_EQ(workload.matrixGroups[1].mode, 3);
    EXPECT_EQ(workload.matrixGroups[1].position, 0);
    EXPECT_EQ(workload.matrixGroups[1].editable, 9);
    EXPECT_EQ(workload.matrixGroups[2].mode, 1);  // not editable
    EXPECT_EQ(rsp().modelViewGroups[0].id, 8u);   // the stack is untouched
}

TEST_F(RspTest, DepthAndWBranchesCompareWithTheRecordedVertex) {
    fixedMatrix(0x1000, modelview);
    fixedMatrix(0x1040, lens);
    rsp().loadMatrix(0x1000, mtxLoad);
    rsp().loadMatrix(0x1040, mtxProjection | mtxLoad);
    viewport(0x1080, 640, 480, 512, 640, 480, 512);
    rsp().setViewport(0x1080);
    vertex(0x1100, 0, 0, 0);
    // The screen position is worked out during the load, so both matrices and the viewport must be
    // set before it. The branches below name slot 4.
    rsp().loadVertices(0x1100, 1, 4);
    // Screen z = 0.8 x 0.5 + 0.5 = 0.9; w = 10.
    EnhancementConfiguration enhancements;
    // The state keeps a pointer, so the loop can change the configuration in place, and the local
    // must outlive each branch call.
    state->ext.enhancementConfig = &enhancements;
    struct Case {
        const char* name;
        bool w, configForce, listForce;
        // Depths carry 16 fraction bits above a range of 1024, so 0.95 x 1024 x 65536 lies beyond
        // the vertex's 0.9. W values are whole numbers compared with 10. The forced cases use 0,
        // which the comparison alone would not take.
        uint32_t value;
        bool taken;
    } cases[] = {
        {"depth beyond the vertex", false, false, false, uint32_t(0.95 * 1024 * 65536), true},
        {"depth before the vertex", false, false, false, uint32_t(0.85 * 1024 * 65536), false},
        {"forced by the configuration", false, true, false, 0, true},
        {"forced by the display list", false, false, true, 0, true},
        {"w beyond the vertex", true, false, false, 11, true},
        {"w before the vertex", true, false, false, 9, false},
        {"w forced", true, true, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enhancements.f3dex.forceBranch = c.configForce;
        rsp().setForceBranch(c.listForce);
        DisplayListCursor cursor = at(0x800);
        if (c.w) {
            rsp().branchW(0x2000, 4, c.value, &cursor);
        } else {
            rsp().branchZ(0x2000, 4, c.value, &cursor);
        }
        // A taken branch leaves the cursor 8 bytes, one command, before the target, so that the
        // following step lands on 0x2000.
        EXPECT_EQ(cursor, c.taken ? at(0x2000 - 8) : at(0x800));
    }
    // A slot past the buffer is refused even when forced.
    rsp().setForceBranch(true);
    DisplayListCursor cursor = at(0x800);
    rsp().branchZ(0x2000, 300, 0, &cursor);
    EXPECT_EQ(cursor, at(0x800));
}

TEST_F(RspTest, IndicesPastTheirArraysAreRefused) {
    light(0x1000, 0xFFFFFF, 1, 2, 3);
    std::vector<uint8_t> before(sizeof(RSP));
    // The whole object is copied, so a stray write into a neighbouring member shows as well as one
    // into the array itself.
    std::memcpy(before.data(), &rsp(), sizeof(RSP));
    // Slot 8 is the first past the lights, as ratio 4 is for the clip ratios; 7 and 3 are accepted
    // below.
    rsp().setLight(8, 0x1000);
    rsp().setLightColor(8, 0xFFFFFFFF);
    rsp().setClipRatio(4, 7);
    rsp().setSegment(16, 0x1234);
    rsp().setVertexArray(1, 2, 0x1000, 0x1000);
    EXPECT_EQ(std::memcmp(before.data(), &rsp(), sizeof(RSP)), 0);
    EXPECT_EQ(rsp().lightsChanged, 0);
    EXPECT_EQ(rsp().viewportChanged, 0);

    rsp().setClipRatio(3, 7);
    EXPECT_EQ(rsp().clipRatios[3], 7);
    // The bytes of each 32-bit word are held in reverse, so console byte 0 is found at index 3 and
    // console byte 4, the copy, at index 7.
    rsp().setLightColor(7, 0x11223344);
    EXPECT_EQ(rsp().lights[7][3], 0x11);  // console byte 0
    EXPECT_EQ(rsp().lights[7][7], 0x11);  // and its copy
}

}  // namespace
}  // namespace gbitest
