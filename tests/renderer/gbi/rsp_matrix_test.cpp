// The geometry state's matrix stacks: loads, pushes, pops, move-words into a matrix, the
// projection split into view and zoomLens, and the split matrices of the extended commands.
#include "renderer/gbi/rsp_fixture.h"

namespace gbitest {
namespace {

using namespace Prism;


TEST_F(RspTest, ThirtyOnePushesFillTheModelviewStackAndTheNextReplacesTheTop) {
    for (uint32_t level = 0; level < 33; level++) {
        Matrix m = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {float(level), 0, 0, 1}};
        fixedMatrix(0x1000 + 64 * level, m);
        rsp().loadMatrix(0x1000 + 64 * level, level == 0 ? mtxLoad : mtxLoad | mtxPush);
    }
    EXPECT_EQ(rsp().modelViewStackSize, 32);
    // Levels 0..30 keep their loads; level 31 took the 32nd and then the 33rd load.
    for (int level = 0; level < 31; level++) {
        EXPECT_EQ(rsp().modelViewStack[level].r[3].x, float(level)) << level;
        EXPECT_EQ(rsp().modelViewPhysicalAddress[level], 0x1000u + 64 * level);
    }
    EXPECT_EQ(rsp().modelViewStack[31].r[3].x, 32.0f);
    EXPECT_EQ(rsp().modelViewSegmentedAddress[31], 0x1000u + 64 * 32);
    EXPECT_EQ(rsp().modelViewProjChanged, 1);

    // A multiply without push goes onto the top; pops stop at one level.
    Matrix scale = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    fixedMatrix(0x3000, scale);
    rsp().loadMatrix(0x3000, 0);
    EXPECT_EQ(rsp().modelViewStack[31].r[3].x, 32.0f);  // M x top: the translation stays
    EXPECT_EQ(rsp().modelViewStack[31].r[0].x, 2.0f);
    rsp().popMatrix(100);
    EXPECT_EQ(rsp().modelViewStackSize, 1);
}

TEST_F(RspTest, MoveWordsWriteTwoHalvesOfTheChosenMatrix) {
    struct Case {
        const char* name;
        uint16_t offset;
        uint32_t value;
        int target;  // 0 modelview, 1 projection, 2 combined, -1 none
        float first, second;
    } cases[] = {
        {"integer parts of the combined matrix", 0, 0x00010002, 2, 1.25f, 2.5f},
        {"fractions of the combined matrix", 32, 0xC0004000, 2, 5.75f, -3.75f},
        {"projection", 0xFFC0, 0x00010002, 1, 1.25f, 2.5f},
        {"modelview", 0xFF80, 0x00010002, 0, 1.25f, 2.5f},
        {"past the three matrices", 64, 0x00010002, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // [0][0] = 5.25 (fraction 0x4000), [0][1] = -3.5 (integer -4, fraction 0x8000).
        Float4x4 m = identityMatrix();
        m.r[0].x = 5.25f;
        m.r[0].y = -3.5f;
        rsp().modelViewStack[0] = rsp().viewProjStack[0] = rsp().modelViewProj = m;
        rsp().modifyMatrix(c.offset, c.value);
        const Float4x4* targets[3] = {&rsp().modelViewStack[0], &rsp().viewProjStack[0], &rsp().modelViewProj};
        for (int t = 0; t < 3; t++) {
            const bool changed = t == c.target;
            EXPECT_EQ(targets[t]->r[0].x, changed ? c.first : 5.25f) << t;
            EXPECT_EQ(targets[t]->r[0].y, changed ? c.second : -3.5f) << t;
            EXPECT_EQ(targets[t]->r[1].y, 1.0f) << t;
        }
        EXPECT_EQ(rsp().modelViewProjInserted, c.target == 2);
        EXPECT_EQ(rsp().projectionChanged, c.target == 1);
    }
}

TEST_F(RspTest, OnlyAProjectionWithWAwayFromZeroAndOneIsSplitIntoViewAndLens) {
    // A camera turned a quarter about y and 0.5 in front of the origin, then a zoomLens:
    // M = V x P has M[3][3] = 0.5.
    Matrix view = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0.25f, 0, -0.5f, 1}};
    Matrix zoomLens = {{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    Matrix combined = {};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < 4; k++) combined[r][c] += view[r][k] * zoomLens[k][c];
    Matrix orthographic = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, -0.25f, 0}, {0, 0, 0, 1}};
    struct Case {
        const char* name;
        const Matrix* m;
        bool split;
        uint8_t type;
    } cases[] = {
        {"perspective zoomLens, w term 0", &zoomLens, false, 1},
        {"orthographic, w term 1", &orthographic, false, 2},
        {"view times zoomLens, w term 0.5", &combined, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        floatMatrix(0x2000, *c.m);
        rsp().loadMatrixFloat(0x2000, mtxProjection | mtxLoad);
        EXPECT_TRUE(near(rsp().viewProjStack[0], *c.m));
        if (c.split) {
            EXPECT_TRUE(near(rsp().viewStack[0], view, 1e-5f));
            EXPECT_TRUE(near(rsp().projStack[0], zoomLens, 1e-5f));
        } else {
            EXPECT_TRUE(near(rsp().viewStack[0], identity));
            EXPECT_TRUE(near(rsp().projStack[0], *c.m));
        }
        EXPECT_EQ(rsp().projectionType(), c.type);
        EXPECT_EQ(rsp().projectionChanged, 1);
        EXPECT_EQ(rsp().projPhysicalAddress[0], 0x2000u);
    }

    // A camera move multiplied onto the projection goes to the view; the identity to the zoomLens.
    SetUp();
    floatMatrix(0x2000, zoomLens);
    rsp().loadMatrixFloat(0x2000, mtxProjection | mtxLoad);
    floatMatrix(0x2100, view);
    rsp().loadMatrixFloat(0x2100, mtxProjection);
    EXPECT_TRUE(near(rsp().viewStack[0], view));
    EXPECT_TRUE(near(rsp().projStack[0], zoomLens));
    EXPECT_TRUE(near(rsp().viewProjStack[0], combined));
}

TEST_F(RspTest, ProjectionStackKeepsSixteenLevelsAndPopsRestoreThem) {
    Matrix zoomLens = {{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    floatMatrix(0x2000, zoomLens);
    rsp().loadMatrixFloat(0x2000, mtxProjection | mtxLoad);
    for (int i = 0; i < 20; i++) rsp().pushProjectionMatrix();
    EXPECT_EQ(rsp().projectionStackSize, 16);
    EXPECT_TRUE(near(rsp().projStack[15], zoomLens));
    EXPECT_EQ(rsp().projPhysicalAddress[15], 0x2000u);
    rsp().projectionChanged = 0;
    for (int i = 0; i < 20; i++) rsp().popProjectionMatrix();
    EXPECT_EQ(rsp().projectionStackSize, 1);
    EXPECT_EQ(rsp().projectionChanged, 1);
}

TEST_F(RspTest, ASingularSplitMatrixLeavesTheRecordedTransformsAsTheGameGaveThem) {
    Matrix singular = {};
    floatMatrix(0x2000, singular);
    rsp().loadViewSplitMatrix(0x2000);
    EXPECT_TRUE(near(rsp().invViewSplitMatrix, identity));
    EXPECT_TRUE(near(rsp().invSplitMatrix, identity));
    EXPECT_EQ(rsp().lightsChanged, 1);
    EXPECT_EQ(rsp().lookAtChanged, 1);

    // An invertible pair: C = A x B and its inverse.
    Matrix a = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}};
    Matrix b = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
    floatMatrix(0x2000, a);
    floatMatrix(0x2100, b);
    rsp().loadViewSplitMatrix(0x2000);
    rsp().loadProjSplitMatrix(0x2100);
    const Float4x4 product = rsp().splitMatrix * rsp().invSplitMatrix;
    EXPECT_TRUE(near(product, identity));
    EXPECT_EQ(rsp().splitDirections[0].y, 2.0f);  // row 0 of C = (0, 2, 0, 0)
    EXPECT_EQ(rsp().splitMatrix.r[3].x, 6.0f);
}

}  // namespace
}  // namespace gbitest
