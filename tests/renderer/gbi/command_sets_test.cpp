// The shipped command sets: each command's fields reach the right geometry or rasteriser
// operation with the right values, by family.
#include <cstring>

#include "renderer/gbi/command_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;

using CommandSetTest = CommandTest;

TEST_F(CommandSetTest, TriangleCommandsDrawFromTheirFamilysIndexEncoding) {
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t w0, w1;
        std::vector<int> slots;
        uint32_t vertices = 8;
    };
    const Case cases[] = {
        {"F3D triangle, index x 10", GBIKindF3D, 0xBF000000, 0x000A1428, {1, 2, 4}},
        {"F3D quadrangle", GBIKindF3D, 0xB5000000, 0x000A141E, {0, 1, 2, 0, 2, 3}},
        {"GE007 four triangles, one here", GBIKindF3DGE, 0xB1000003, 0x00000021, {1, 2, 3}},
        {"PD four triangles, two", GBIKindF3DPD, 0xB1000054, 0x00002132, {2, 3, 4, 1, 2, 5}},
        {"Wave Race triangle, index x 5", GBIKindF3DWave, 0xBF000000, 0x00050A14, {1, 2, 4}},
        {"Wave Race two triangles", GBIKindF3DWave, 0xB1050A0F, 0x00141923, {1, 2, 3, 4, 5, 7}},
        {"Wave Race two triangles, odd fields", GBIKindF3DWave, 0xB1050F19, 0x00230F05, {1, 3, 5, 7, 3, 1}},
        {"Wave Race triangle, top byte of w1 not an index", GBIKindF3DWave, 0xBF000000, 0xFF050A14, {1, 2, 4}},
        {"Wave Race two triangles, top byte of w1 not an index", GBIKindF3DWave, 0xB1050A0F, 0x81141923,
         {1, 2, 3, 4, 5, 7}},
        {"F3DEX triangle, index x 2", GBIKindF3DEX, 0xBF000000, 0x00020408, {1, 2, 4}},
        {"F3DEX two triangles", GBIKindF3DEX, 0xB1000204, 0x00060402, {0, 1, 2, 3, 2, 1}},
        {"F3DEX two triangles past slot 63", GBIKindF3DEX, 0xB1808284, 0x0086888A, {64, 65, 66, 67, 68, 69}, 72},
        {"F3DEX quadrangle", GBIKindF3DEX, 0xB5000000, 0x00020406, {0, 1, 2, 0, 2, 3}},
        {"F3DEX2 triangle in w0", GBIKindF3DEX2, 0x05020406, 0, {1, 2, 3}},
        {"F3DEX2 two triangles", GBIKindF3DEX2, 0x06000204, 0x00060402, {0, 1, 2, 3, 2, 1}},
        {"F3DEX2 two triangles past slot 63", GBIKindF3DEX2, 0x06808284, 0x0086888A, {64, 65, 66, 67, 68, 69}, 72},
        {"F3DEX2 quadrangle as two triangles", GBIKindF3DEX2, 0x07000204, 0x00000406, {0, 1, 2, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.reset();
        use(c.kind);
        sceneWithVertices(c.vertices);
        run({c.w0, c.w1});
        EXPECT_EQ(drawnSlots(), c.slots);
    }
}

TEST_F(CommandSetTest, VertexCommandsFillTheirSlots) {
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t w0;
        uint32_t first, count;
    };
    const Case cases[] = {
        {"F3D: count 20:4 + 1, first 16:4", GBIKindF3D, 0x04320000, 2, 4},
        {"F3DEX: first 17:7, count 10:6", GBIKindF3DEX, 0x04202000, 16, 8},
        {"F3DEX2: count 12:8, end 1:7", GBIKindF3DEX2, 0x01020040, 0, 32},
        {"F3DEX2: end 20, count 4", GBIKindF3DEX2, 0x01004028, 16, 4},
        {"F3DEX2: a count past its end is refused", GBIKindF3DEX2, 0x01008004, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload.reset();
        use(c.kind);
        buildScene();  // slots 0-2 hold vertices 0-2
        for (uint32_t i = 0; i < 32; i++) vertex(0x3000 + 16 * i, static_cast<int16_t>(i), 0, 0);
        run({c.w0, 0x3000});
        ASSERT_EQ(workload.worldIndices.size(), 3u + c.count);
        for (uint32_t i = 0; i < c.count; i++) EXPECT_EQ(rsp().vertexIndices[c.first + i], 3u + i) << i;
    }
}

TEST_F(CommandSetTest, ModifyVertexTakesItsSlotAndAttribute) {
    // Slot w0 1:15 = 2, attribute w0 16:8 = 0x14 (texture coordinates, 10.5).
    for (uint32_t kind : {uint32_t{GBIKindF3DEX}, uint32_t{GBIKindF3DEX2}}) {
        SCOPED_TRACE(kind);
        workload.reset();
        use(kind);
        buildScene();
        const uint32_t op = kind == GBIKindF3DEX ? 0xB2u : 0x02u;
        run({op << 24 | 0x00140004, 0x00400020});
        const uint32_t n = rsp().vertexIndices[2];
        EXPECT_EQ(workload.texcoords[2 * n], 2.0f);
        EXPECT_EQ(workload.texcoords[2 * n + 1], 1.0f);
    }
}

TEST_F(CommandSetTest, MatrixAndGeometryModeCommandsOfF3DEX2) {
    use(GBIKindF3DEX2);
    fixedMatrix(modelviewAt, modelview);
    // 0xDA parameters 0: the push bit is inverted, so the modelview is pushed.
    run({0xDA000000, modelviewAt});
    EXPECT_EQ(rsp().modelViewStackSize, 2);
    run({0xDA000001, modelviewAt});
    EXPECT_EQ(rsp().modelViewStackSize, 2);
    // 0xD8 pops w1 / 64 matrices.
    run({0xD8380002, 64});
    EXPECT_EQ(rsp().modelViewStackSize, 1);

    rsp().setGeometryMode(0xFFFFFFFF);
    run({0xD9FFFFFB, 0});
    EXPECT_EQ(rsp().geometryMode(), 0x00FFFFFBu);
    run({0xD9FFFFFF, 0x00000404});
    EXPECT_EQ(rsp().geometryMode(), 0x00FFFFFFu);

    // a = 0, b = 0x1D: one bit at shift 31 - 0 - 29 = 2.
    const uint32_t high = rsp().otherModeStack[0].high;
    rsp().setOtherModeL(32, 0, 0x10);
    run({0xE2001D00, 0x4});
    EXPECT_EQ(rdp().otherModeL, 0x14u);
    run({0xE2001D00, 0});  // the bit is cleared, the others stay
    EXPECT_EQ(rdp().otherModeL, 0x10u);
    run({0xE3001402, 0x00000A00});  // three bits at 31 - 2 - 20 = 9
    EXPECT_EQ(rdp().otherModeH, (high & ~0xE00u) | 0xA00u);
}

TEST_F(CommandSetTest, MoveWordAndMoveMemoryOfF3DEX2) {
    use(GBIKindF3DEX2);
    run({0xDB020000, 48});
    EXPECT_EQ(rsp().numLights, 2);
    run({0xDB060018, 0x00123450});  // w0 2:4 = 6
    EXPECT_EQ(rsp().segments[6], 0x00123450u);
    run({0xDB08000C, 0x12345678});  // fog multiplier and offset
    EXPECT_EQ(rsp().fog.mul, float(0x1234));
    EXPECT_EQ(rsp().fog.offset, float(0x5678));
    run({0xDB0A0030, 0xAABBCC00});  // light 2's colour
    EXPECT_EQ(rsp().lights[2][3], 0xAA);
    run({0xDB0A0C00, 0xAABBCC00});  // offset / 24 = 128: no such light
    run({0xDB04000C, 0x0000FFFE});  // clip ratio 1
    EXPECT_EQ(rsp().clipRatios[1], -2);

    // 0xDC index 10: offset field 6 loads light 0; 0 and 3 the X and Y look-at.
    light(0x2000, 0x102030, 0, 0, 127);
    light(0x2010, 0, 127, 0, 0);
    light(0x2020, 0, 0, 127, 0);
    run({0xDC00060A, 0x2000});
    EXPECT_EQ(std::memcmp(rsp().lights[0], memory.data() + 0x2000, 16), 0);
    run({0xDC00000A, 0x2010});
    run({0xDC00030A, 0x2020});
    EXPECT_EQ(rsp().lookAt[0].x, 1.0f);
    EXPECT_EQ(rsp().lookAt[1].y, 1.0f);
    // Offset field 30: light (30 / 3) - 2 = 8, past the eight slots; nothing changes.
    uint8_t before[8][16];
    std::memcpy(before, rsp().lights, sizeof(before));
    run({0xDC001E0A, 0x2000});
    EXPECT_EQ(std::memcmp(before, rsp().lights, sizeof(before)), 0);
}

TEST_F(CommandSetTest, SpecialOneRecomputesTheCombinedMatrixOnlyForTheHVersions) {
    for (uint8_t h : {0, 1}) {
        SCOPED_TRACE(int(h));
        GBIFlags flags;
        flags.h = h;
        use(GBIKindF3DEX2, flags);
        fixedMatrix(modelviewAt, modelview);
        fixedMatrix(projectionAt, lens);
        rsp().loadMatrix(modelviewAt, mtxLoad);
        rsp().loadMatrix(projectionAt, mtxProjection | mtxLoad);
        rsp().modelViewProj = Float4x4();
        run({0xD5000001, 0});
        EXPECT_EQ(rsp().modelViewProj.m(14) != 0.0f, h == 1);
    }
}

TEST_F(CommandSetTest, F3DMoveWordAndMemory) {
    use(GBIKindF3D);
    run({0xBC001806, 0x00200000});  // index 6, w0 10:4 = 6
    EXPECT_EQ(rsp().segments[6], 0x00200000u);
    run({0xBC000002, 0x80000060});  // ((value >> 5) - 1) & 0xFF = 2
    EXPECT_EQ(rsp().numLights, 2);
    run({0xBC000004, 0x00010002});  // clip ratio at offset 0: below the first, ignored
    EXPECT_EQ(rsp().clipRatios[0], 1);
    light(0x2000, 0x405060, 0, 127, 0);
    run({0x03880000, 0x2000});  // light (0x88 - 0x86) / 2 = 1
    EXPECT_EQ(std::memcmp(rsp().lights[1], memory.data() + 0x2000, 16), 0);
    // 0xBD with w1 = 1 is a projection pop: nothing changes.
    rsp().pushProjectionMatrix();
    run({0xBD000000, 1});
    EXPECT_EQ(rsp().projectionStackSize, 2);

    // 0x03 index 0x9E forces one matrix and consumes the three commands after it.
    fixedMatrix(0x2100, modelview);
    run({0x039E0000, 0x2100, 0xBC000002, 0x80000080, 0xBC000002, 0x80000080, 0xBC000002, 0x80000080,
         0xBC001C06, 0x00300000});
    EXPECT_EQ(rsp().numLights, 2);
    EXPECT_EQ(rsp().segments[7], 0x00300000u);
}

TEST_F(CommandSetTest, VariantsReplaceTheirEntries) {
    // The families' constants reach the geometry state.
    use(GBIKindF3DGE);
    EXPECT_EQ(rsp().cullBothMask, 0x3000u);
    EXPECT_EQ(rsp().cullFrontValue, 0x1000u);
    EXPECT_EQ(rsp().matrixPushBit, 0x4u);
    EXPECT_EQ(rsp().smoothShadingMask, 0x200u);
    use(GBIKindL3DEX2);
    EXPECT_EQ(rsp().cullBothMask, 0x600u);
    EXPECT_EQ(rsp().matrixProjectionBit, 0x4u);
    EXPECT_EQ(rsp().smoothShadingMask, 0x200000u);

    use(GBIKindF3DWave);
    run({0xB3000000, 0x1234});  // Wave Race: 0xB3 is RDP half 1
    EXPECT_EQ(state->rdpHalf1, 0x1234u);
    state->rdpHalf1 = 0;
    run({0xB4000000, 0x5678});  // no handler
    EXPECT_EQ(state->rdpHalf1, 0u);
    EXPECT_EQ(state->rdpHalf2, 0u);

    use(GBIKindF3DGE);
    run({0xBD000000, 0}, listAt);  // GE007: 0xBD is move word (index 0: nothing), not a pop
    EXPECT_EQ(gbi.commands[0xBD], gbi.commands[0xBC]);

    use(GBIKindF3DZEX2);
    EXPECT_NE(gbi.commands[0x04], Prism::F3DEX::branchZ);
}

TEST_F(CommandSetTest, CallsBranchesAndEnds) {
    use(GBIKindF3DEX2);
    // A call returns to the command after it; a branch does not.
    words(0x9000, {0xDB020000, 24, 0xDF000000, 0});
    run({0xDE000000, 0x9000, 0xDB020000, 48});
    EXPECT_EQ(rsp().numLights, 2);
    run({0xDE010000, 0x9000, 0xDB020000, 48});
    EXPECT_EQ(rsp().numLights, 1);

    // F3D: a branch inside a called list ends there, and the end returns to the caller.
    use(GBIKindF3D);
    words(0x9000, {0xBC000002, 0x80000060, 0xB8000000, 0});  // two lights, end
    words(0x9100, {0x06010000, 0x9000});                      // branch
    run({0x06000000, 0x9100, 0xBC000002, 0x80000080});        // call, then three lights
    EXPECT_EQ(rsp().numLights, 3);
    run({0x06010000, 0x9000, 0xBC000002, 0x80000080});        // a branch from the top list
    EXPECT_EQ(rsp().numLights, 2);
}

TEST_F(CommandSetTest, TextureRectangleOfADisplayListConsumesItsTwoFollowingCommands) {
    use(GBIKindF3DEX2);
    buildScene();
    // (4, 8)-(20, 24) in 10.2, s = t = 0, one texel per pixel; then a move word that must run.
    run({0xE4050060, 0x00010020, 0xE1000000, 0x00000000, 0xF1000000, 0x04000400, 0xDB020000, 48});
    EXPECT_EQ(rsp().numLights, 2);
    EXPECT_EQ(state->rdpHalf1, 0u);  // the following words are data, not commands
    EXPECT_EQ(state->drawCall.rect, FixedRect(16, 32, 80, 96));
    ASSERT_EQ(workload.rdpTexcoords.size(), 12u);
    EXPECT_EQ(workload.rdpTexcoords[6], 16.0f);  // s at the lower-right corner

    // In a raw list it is one 16-byte command: s and t, then the steps, in its own words.
    words(rawAt, {0x24050060, 0x00010020, 0x00200040, 0x04000400, 0x37000000, 0xAABBCCDD});
    interpreter->processRDPLists(rawAt, memory.data() + rawAt, memory.data() + rawAt + 24);
    EXPECT_EQ(workload.rdpTexcoords[12], 1.0f);
    EXPECT_EQ(workload.rdpTexcoords[13], 2.0f);
    EXPECT_EQ(rdp().topFillColor(), 0xAABBCCDDu);
}

TEST_F(CommandSetTest, RDPCommandsDecodeTheirFields) {
    use(GBIKindF3DEX2);
    run({0xF5481100, 0x07000000});  // set tile 7: CI 8-bit, line 8, tmem 256
    const TileDescriptor& t = rdp().tiles[7];
    EXPECT_EQ(t.fmt, 2);
    EXPECT_EQ(t.siz, 1);
    EXPECT_EQ(t.line, 8);
    EXPECT_EQ(t.tmem, 256);
    run({0xF2004008, 0x0207C07C});  // tile size of tile 2
    EXPECT_EQ(rdp().tiles[2].uls, 4);
    EXPECT_EQ(rdp().tiles[2].ult, 8);
    EXPECT_EQ(rdp().tiles[2].lrs, 124);
    EXPECT_EQ(rdp().tiles[2].lrt, 124);
    run({0xED00400C, 0x02500400});  // scissor mode 2, (4, 12)-(1280, 1024) quarter pixels
    EXPECT_EQ(rdp().topScissor(), FixedRect(4, 12, 1280, 1024));
    EXPECT_EQ(rdp().scissorMode[0], 2);
    run({0xFA000A40, 0xFF000080});
    EXPECT_EQ(rdp().topPrimColor().x, 1.0f);
    EXPECT_EQ(rdp().topPrimLOD().x, 0x40 / 256.0f);
    EXPECT_EQ(rdp().topPrimLOD().y, 0x0A / 32.0f);
    run({0xFC123456, 0x789ABCDE});
    EXPECT_EQ(rdp().topCombine(), 0x789ABCDEFC123456ull);
    // Segmented image addresses are translated by the family's image commands.
    rsp().setSegment(3, 0x40000);
    run({0xFF10013F, 0x03000100});
    EXPECT_EQ(rdp().colorImage.address, 0x40100u);
    EXPECT_EQ(rdp().colorImage.width, 320);
    EXPECT_EQ(rdp().colorImage.siz, 2);
}

}  // namespace
}  // namespace gbitest
