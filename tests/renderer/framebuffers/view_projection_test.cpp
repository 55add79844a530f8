/*
 * Checks that decomposeViewProjection splits a combined matrix back into a rigid view and a lens,
 * and what comes out when its divisions break down. Products are built as view * projection from
 * known factors, so the results can be held against those factors. Two tests then zero elements of
 * a product to provoke 0 / 0 and x / 0, which must end differently: a NaN gives up the split, an
 * infinity does not.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "float_checks.h"
#include "framebuffers/view_projection.h"

namespace {

using namespace Prism;
using framebuffers_test::near;
using framebuffers_test::sameBits;

// A rigid camera: a turn about Y and a move.
Float4x4 rigidView() {
    Float4x4 v = identityMatrix();
    float c = std::cos(0.5f), s = std::sin(0.5f);
    v.r[0] = Float4(c, 0.0f, s, 0.0f);
    v.r[2] = Float4(-s, 0.0f, c, 0.0f);
    v.r[3] = Float4(3.0f, -1.5f, -40.0f, 1.0f);
    return v;
}

// Rows (sx, 0, 0, 0), (0, sy, 0, 0), (0, 0, a, -1), (0, 0, b, 0).
Float4x4 lens(float sx, float sy, float a, float b) {
    Float4x4 p;
    p.m(0) = sx;
    p.m(5) = sy;
    p.m(10) = a;
    p.m(11) = -1.0f;
    p.m(14) = b;
    return p;
}

TEST(ViewProjectionSplit, ProductSplitsBackIntoViewAndLens) {
    const Float4x4 view = rigidView();
    const Float4x4 projection = lens(1.2990381f, 1.7320508f, -1.002002f, -2.002002f);
    // The lens row (0, 0, a, -1) puts the negated third view column into the product's w column,
    // so product.m(3) is -sin(0.5).
    const Float4x4 product = view * projection;
    ASSERT_TRUE(hasProjectiveW(product));

    Float4x4 v, p;
    decomposeViewProjection(product, v, p);
    EXPECT_TRUE(near(v, view, 2e-6f));
    EXPECT_TRUE(near(p, projection, 2e-6f));
    EXPECT_TRUE(near(v * p, product, 1e-4f));
}

TEST(ViewProjectionSplit, NaNFallsBackToIdentityViewAndWholeMatrix) {
    Float4x4 product = rigidView() * lens(1.3f, 1.7f, -1.0f, -2.0f);
    product.m(0) = product.m(4) = product.m(8) = 0.0f;  // no x scale: 0 / 0 in the view
    // Both outputs start filled with 9s, so a fallback that left either one unwritten would fail.
    Float4x4 v = lens(9.0f, 9.0f, 9.0f, 9.0f), p = v;
    decomposeViewProjection(product, v, p);
    EXPECT_TRUE(sameBits(v, identityMatrix()));
    EXPECT_TRUE(sameBits(p, product));
}

TEST(ViewProjectionSplit, InfiniteDepthTermStands) {
    Float4x4 product = rigidView() * lens(1.3f, 1.7f, -1.0f, -2.0f);
    product.m(3) = 0.0f;  // view.m2 becomes -0: m2 / -0 is infinite, not NaN
    // m(2) is sin(0.5) * -1, about -0.479; were it zero, the quotient would be 0 / 0 and give a
    // NaN instead.
    ASSERT_NE(product.m(2), 0.0f);
    Float4x4 v, p;
    decomposeViewProjection(product, v, p);
    EXPECT_TRUE(std::isinf(p.m(10)));
    EXPECT_FALSE(isIdentity(v));
    EXPECT_EQ(p.m(11), -1.0f);
    EXPECT_NEAR(v.m(0), std::cos(0.5f), 1e-6f);
}

}  // namespace
