// NaN and infinite matrix elements reach the maths from the game's own matrices. They must go
// through every operation as floats: no crash, no integer conversion, and the documented
// answers where the operations give one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "float_checks.h"
#include "framebuffers/debug_draw.h"
#include "framebuffers/pixel_conversions.h"
#include "framebuffers/transform_interpolation.h"
#include "framebuffers/view_projection.h"

namespace {

using namespace Prism;
using framebuffers_test::sameBits;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

bool anyNaN(const Float4x4& m) {
    for (int i = 0; i < 16; i++) {
        if (std::isnan(m.m(i))) return true;
    }
    return false;
}

TEST(BadMatrixInput, EveryOperationTakesNaNAndInfinity) {
    struct Case {
        const char* name;
        int element;
        float value;
    } cases[] = {
        {"NaN in m0", 0, nan},     {"NaN in m15", 15, nan},   {"+inf in m5", 5, inf},
        {"-inf in m12", 12, -inf}, {"+inf in m15", 15, inf},  {"NaN in m3", 3, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Float4x4 bad = identityMatrix();
        bad.m(c.element) = c.value;
        const Float4x4 good = translationMatrix(Float4(1.0f, 2.0f, 3.0f, 1.0f));

        EXPECT_FALSE(isIdentity(bad));
        if (c.element == 15) {
            EXPECT_FALSE(isAffine(bad));
        }
        if (std::isnan(bad.m(15))) {
            EXPECT_FALSE(hasProjectiveW(bad));
        }
        float distance = matrixDistance(bad, good);
        EXPECT_TRUE(std::isnan(distance) || std::isinf(distance));
        (void)projectionNear(bad);
        (void)projectionFar(bad);
        (void)projectionFovY(bad);
        (void)normalizeRows(upperFloat3x3(bad));
        (void)lerpMatrix(bad, good, 0.5f);
        EXPECT_TRUE(sameBits(lerpMatrixParts(bad, good, false, false, false, 0.5f), good));

        // The split either stands or falls back whole; it never hands out a NaN.
        Float4x4 view, projection;
        decomposeViewProjection(bad, view, projection);
        if (anyNaN(view) || anyNaN(projection)) {
            EXPECT_TRUE(sameBits(view, identityMatrix()));
            EXPECT_TRUE(sameBits(projection, bad));
            EXPECT_FALSE(anyNaN(view));
        }

        // Decomposition passes the values through; interpolation in both directions and
        // with every part flag runs to the end.
        DecomposedTransform d(bad);
        (void)recomposeTransform(d);
        for (bool angular : {true, false}) {
            TransformInterpolationState state;
            state.updateTranslationMode(good, bad, InterpolationAuto);
            state.updateRotationModes(InterpolationAuto, InterpolationAuto, InterpolationAuto);
            state.updatePerspectiveMode(InterpolationOn);
            state.pushTransform(good, true);
            state.pushTransform(bad, true);
            for (float t : {0.0f, 0.5f, 1.0f, nan, inf}) (void)state.interpolate(t, good, bad, angular);
            state.updateTranslationMode(bad, good, InterpolationAuto);
            state.pushTransform(good, true);
            (void)state.interpolate(0.5f, bad, good, angular);
        }
    }
}

TEST(BadMatrixInput, ApproximationsAndConversionsStayFloats) {
    for (float x : {nan, inf, -inf}) {
        EXPECT_TRUE(std::isnan(approximateSin(x))) << x;
        EXPECT_TRUE(std::isnan(approximateArcCos(x))) << x;
    }
    // Huge arguments lose the turn reduction's precision but stay floats.
    for (float x : {1e30f, -1e30f, 3e38f}) (void)approximateSin(x);
    EXPECT_EQ(encodeRGBA32(Float4(nan, nan, nan, nan)), 0xFFFFFFFFu);
    EXPECT_EQ(encodeRGBA32(Float4(1e30f, -1e30f, inf, -inf)), 0xFF00FF00u);

    // Debug primitives with non-finite positions sort without trouble.
    DebugDrawContext context;
    context.newFrame();
    context.pushSorting(true);
    context.pushAlpha(nan);
    for (float v : {nan, 1.0f, inf, -inf, nan, 2.0f}) context.addPoint(Float4(v, 0.0f, 0.0f, 0.0f));
    context.pushMatrix(translationMatrix(Float4(nan, 0.0f, 0.0f, 0.0f)));
    context.addTriangle(Float4(), Float4(), Float4());
    context.endFrame();
    uint32_t vertices = 0;
    for (uint32_t i = 0; i < context.drawLists().count(); i++) vertices += context.drawLists()[i].vertexCount;
    EXPECT_EQ(vertices, 9u);
    EXPECT_EQ(context.drawLists()[0].vertices[0].color & 0xFFu, 0u);  // NaN alpha: transparent
}

}  // namespace
