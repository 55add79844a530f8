#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "float_checks.h"
#include "framebuffers/transform_interpolation.h"

namespace {

using namespace Prism;
using framebuffers_test::diagonal;
using framebuffers_test::near;
using framebuffers_test::sameBits;

// Rotation about Z by `angle` radians, row-vector form.
Float4x4 rotationZ(float angle) {
    Float4x4 m = identityMatrix();
    float c = std::cos(angle), s = std::sin(angle);
    m.r[0] = Float4(c, s, 0.0f, 0.0f);
    m.r[1] = Float4(-s, c, 0.0f, 0.0f);
    return m;
}

TEST(TransformDecomposition, IdentityAndMirror) {
    DecomposedTransform id(identityMatrix());
    ASSERT_TRUE(id.valid);
    EXPECT_FALSE(id.flipped);
    EXPECT_TRUE(sameBits(id.rotation, Quaternion(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(sameBits(id.scale, Float4(1.0f, 1.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(sameBits(id.skew, Float4()));
    EXPECT_TRUE(sameBits(id.translation, Float4(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(sameBits(id.perspective, Float4(0.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(sameBits(recomposeTransform(id), identityMatrix()));

    Float4x4 mirror = diagonal(-1.0f, 1.0f, 1.0f, 1.0f);
    DecomposedTransform m(mirror);
    ASSERT_TRUE(m.valid);
    EXPECT_TRUE(m.flipped);
    EXPECT_TRUE(sameBits(m.scale, Float4(-1.0f, -1.0f, -1.0f, 0.0f)));
    EXPECT_TRUE(m.rotation == Quaternion(1.0f, 0.0f, 0.0f, 0.0f));  // half turn about X
    EXPECT_TRUE(recomposeTransform(m) == mirror);  // -0.0 may stand for 0.0
}

TEST(TransformDecomposition, DegenerateMatricesFailAndLeaveOutputs) {
    Float4x4 tinyW = identityMatrix();
    tinyW.m(15) = 1e-8f;
    Float4x4 equalRows = identityMatrix();
    equalRows.r[1] = equalRows.r[0];
    struct Case {
        const char* name;
        Float4x4 m;
    } cases[] = {{"m15 = 1e-8", tinyW}, {"two equal axis rows", equalRows}, {"zero", Float4x4()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Float4 sentinel(7.0f, 7.0f, 7.0f, 7.0f);
        Quaternion rotation = sentinel;
        Float4 scale = sentinel, skew = sentinel, translation = sentinel, perspective = sentinel;
        bool flipped = true;
        EXPECT_FALSE(decomposeTransform(c.m, rotation, scale, skew, translation, perspective, flipped));
        for (const Float4* out : {&rotation, &scale, &skew, &translation, &perspective}) {
            EXPECT_TRUE(sameBits(*out, sentinel));
        }
        EXPECT_TRUE(flipped);

        DecomposedTransform d(c.m);
        EXPECT_FALSE(d.valid);
        EXPECT_FALSE(d.flipped);
        for (const Float4* part : {&d.rotation, &d.scale, &d.skew, &d.translation, &d.perspective}) {
            EXPECT_TRUE(sameBits(*part, Float4()));
        }
    }
}

TEST(TransformDecomposition, RandomInvertibleAffineRoundTrip) {
    uint32_t seed = 12345;
    auto signedRandom = [&seed](float range) { return (randomFloat(seed) * 2.0f - 1.0f) * range; };
    int tested = 0, flipped = 0;
    while (tested < 500) {
        Float4x4 m = identityMatrix();
        for (int row = 0; row < 3; row++) {
            m.r[row] = Float4(signedRandom(2.0f), signedRandom(2.0f), signedRandom(2.0f), 0.0f);
        }
        m.r[3] = Float4(signedRandom(4.0f), signedRandom(4.0f), signedRandom(4.0f), 1.0f);
        float det = dot3(m.r[0], cross3(m.r[1], m.r[2]));
        if (std::fabs(det) < 0.25f) continue;  // keep clear of near-singular matrices
        tested++;
        DecomposedTransform d(m);
        ASSERT_TRUE(d.valid);
        flipped += d.flipped;
        EXPECT_NEAR(dot4(d.rotation, d.rotation), 1.0f, 1e-5f);
        ASSERT_TRUE(near(recomposeTransform(d), m, 1e-5f)) << "case " << tested;
    }
    EXPECT_GT(flipped, 100);  // mirrored matrices took part
}

// Four splits at a time are each matrix's own split, part for part and bit for bit (a NaN
// matching any NaN, whose sign through a negated operand is the compiler's to choose): on
// rotations whose quaternion comes from the trace and from each of the three diagonal
// elements, mirrored, scaled, skewed, moved and projective matrices, ones whose split fails
// (m15 near zero, a singular 3x3), and with a NaN of either sign, an infinity or a -0 at each
// element in turn. Every case is taken in each of the four lanes (the run started one to three
// matrices later), and the last few of each run past a whole four.
TEST(TransformDecomposition, FourAtATimeIsEachMatrixsOwnSplit) {
    std::vector<Float4x4> cases = {identityMatrix(), diagonal(-1.0f, 1.0f, 1.0f, 1.0f), diagonal(1.0f, -2.0f, 3.0f, 1.0f),
                                   diagonal(1.0f, 1.0f, 1.0f, 1e-8f), Float4x4(), diagonal(2.0f, 2.0f, 2.0f, -4.0f)};
    const float halfTurn = 3.1415927f;
    for (int axis = 0; axis < 3; axis++) {
        for (float angle : {halfTurn, halfTurn - 0.01f, -halfTurn + 0.2f, 0.3f}) {
            // Rotation about one axis: the other two rows turn in their plane.
            Float4x4 m = identityMatrix();
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            const float c = std::cos(angle), sn = std::sin(angle);
            m.r[a][a] = c;
            m.r[a][b] = sn;
            m.r[b][a] = -sn;
            m.r[b][b] = c;
            cases.push_back(m);
        }
    }
    uint32_t seed = 777;
    auto signedRandom = [&seed](float range) { return (randomFloat(seed) * 2.0f - 1.0f) * range; };
    for (int k = 0; k < 200; k++) {
        Float4x4 m = identityMatrix();
        for (int row = 0; row < 3; row++) {
            m.r[row] = Float4(signedRandom(2.0f), signedRandom(2.0f), signedRandom(2.0f), k % 3 == 0 ? signedRandom(0.5f) : 0.0f);
        }
        m.r[3] = Float4(signedRandom(4.0f), signedRandom(4.0f), signedRandom(4.0f), k % 4 == 1 ? signedRandom(2.0f) : 1.0f);
        cases.push_back(m);
    }
    Float4x4 equalRows = identityMatrix();
    equalRows.r[1] = equalRows.r[0];
    cases.push_back(equalRows);
    const size_t bases = cases.size();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 16; i++) {
        for (float value : {nan, -nan, -inf, -0.0f}) {
            Float4x4 m = cases[6 + (i * 5) % (bases - 6)];
            m.m(i) = value;
            cases.push_back(m);
        }
    }
    ASSERT_NE(cases.size() % 4, 0u);
    auto same = [](const Float4& actual, const Float4& expected) {
        Float4 a = actual, e = expected;
        for (int i = 0; i < 4; i++)
            if (std::isnan(a[i]) && std::isnan(e[i])) a[i] = e[i] = 0.0f;
        return sameBits(a, e);
    };
    int failed = 0, diagonalWays = 0;
    for (size_t start = 0; start < 4; start++) {
        const size_t count = cases.size() - start;
        std::vector<DecomposedTransform> out(count);
        std::vector<DecomposedTransform*> slots;
        for (DecomposedTransform& d : out) {
            d.valid = true;  // overwritten whether the split fails or not
            d.scale = Float4(7.0f, 7.0f, 7.0f, 7.0f);
            slots.push_back(&d);
        }
        decomposeEach(cases.data() + start, count, slots.data());
        for (size_t k = 0; k < count; k++) {
            SCOPED_TRACE("case " + std::to_string(start + k) + " in lane " + std::to_string(k % 4));
            const DecomposedTransform expected(cases[start + k]);
            const DecomposedTransform& d = out[k];
            EXPECT_EQ(d.valid, expected.valid);
            EXPECT_EQ(d.flipped, expected.flipped);
            EXPECT_TRUE(same(d.rotation, expected.rotation));
            EXPECT_TRUE(same(d.scale, expected.scale));
            EXPECT_TRUE(same(d.skew, expected.skew));
            EXPECT_TRUE(same(d.translation, expected.translation));
            EXPECT_TRUE(same(d.perspective, expected.perspective));
            if (start == 0) {
                failed += !expected.valid;
                const Float4& q = expected.rotation;
                diagonalWays += expected.valid && std::fabs(q.w) < 0.5f;
            }
        }
    }
    EXPECT_GE(failed, 3);
    EXPECT_GE(diagonalWays, 9);
}

// A projective transform that also moves: the parts must rebuild the matrix (scaled to m15 = 1).
TEST(TransformDecomposition, ProjectiveColumnRoundTrip) {
    Float4x4 affine = rotationZ(0.6f) * translationMatrix(Float4(3.0f, -2.0f, 5.0f, 1.0f));
    affine.r[0] = affine.r[0] * 1.5f;
    Float4x4 column = identityMatrix();
    column.r[0].w = 0.1f;
    column.r[1].w = -0.2f;
    column.r[2].w = 0.05f;
    column.r[3].w = 0.7f;
    Float4x4 m = affine * column;
    ASSERT_FALSE(isAffine(m));

    DecomposedTransform d(m);
    ASSERT_TRUE(d.valid);
    Float4x4 normalised;
    for (int i = 0; i < 4; i++) normalised.r[i] = m.r[i] / m.m(15);
    EXPECT_TRUE(near(recomposeTransform(d), normalised, 1e-5f));
}

TEST(TransformDecomposition, ApproximationsAreBitExactWhereTheyMatter) {
    // The sine of pi/2 is 0.99999988 with this approximation, the value the half-turn
    // quaternions use.
    EXPECT_EQ(approximateSin(1.5707964f), 0.99999988f);
    EXPECT_EQ(approximateSin(-1.5707964f), -0.99999988f);
    EXPECT_EQ(approximateSin(0.0f), 0.0f);
    EXPECT_EQ(approximateArcCos(1.0f), 0.0f);
    EXPECT_EQ(approximateArcCos(0.0f), 1.5707964f);
    EXPECT_EQ(approximateArcCos(-1.0f), 3.1415927f);
    struct Case {
        float x;
    } cases[] = {{0.3f}, {-0.7f}, {2.5f}, {3.1415927f}, {-2.0f}, {6.2831855f * 3.0f + 0.5f}, {-6.2831855f - 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(approximateSin(c.x), std::sin(c.x), 2e-5f);
    }
    for (float c : {-0.9f, -0.3f, 0.2f, 0.95f}) EXPECT_NEAR(approximateArcCos(c), std::acos(c), 1e-4f) << c;
}

Float4 stepDirection(float length) { return Float4(1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.0f) * length; }

TEST(TransformInterpolationModes, AutomaticTranslation) {
    struct Case {
        const char* name;
        float first, second;  // step lengths along one direction (negative: reversed)
        bool blendFirst, blendSecond;
    } cases[] = {
        {"standing still", 0.0f, 0.0f, true, true},
        {"3 after 0.1", 0.1f, 3.0f, false, true},
        {"20 after 4", 4.0f, 20.0f, false, true},
        {"50 after 4", 4.0f, 50.0f, false, false},
        {"reversed after 4", 4.0f, -1.0f, false, false},
        {"first step 4e-6", 4e-6f, 4e-6f, true, true},
        {"first step 6e-6", 6e-6f, 6e-6f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransformInterpolationState state;
        Float4 p0(10.0f, 0.0f, -3.0f, 1.0f);
        Float4 p1 = p0 + stepDirection(c.first);
        Float4 p2 = p1 + stepDirection(c.second);
        state.updateTranslationMode(translationMatrix(p0), translationMatrix(p1), InterpolationAuto);
        EXPECT_EQ(state.interpolateTranslation, c.blendFirst);
        state.updateTranslationMode(translationMatrix(p1), translationMatrix(p2), InterpolationAuto);
        EXPECT_EQ(state.interpolateTranslation, c.blendSecond);
        EXPECT_TRUE(sameBits(state.lastTranslationStep, Float4(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z, 0.0f)));
    }

    // Fixed modes forget the last step; unknown values act as off.
    for (uint8_t mode : {0, 1, 3, 255}) {
        SCOPED_TRACE(mode);
        TransformInterpolationState state;
        state.updateTranslationMode(identityMatrix(), translationMatrix(Float4(1.0f, 0.0f, 0.0f, 0.0f)), 2);
        state.updateTranslationMode(identityMatrix(), translationMatrix(Float4(1.0f, 0.0f, 0.0f, 0.0f)), mode);
        EXPECT_EQ(state.interpolateTranslation, mode == 1);
        EXPECT_TRUE(sameBits(state.lastTranslationStep, Float4()));
    }
}

TEST(TransformInterpolationModes, RotationScaleSkewAndPerspective) {
    struct Case {
        uint8_t rotation, scale, skew;
        bool blendRotation, blendScale, blendSkew;
    } cases[] = {
        {0, 0, 0, false, false, false}, {1, 1, 1, true, true, true},   {2, 2, 2, true, true, true},
        {1, 2, 2, true, false, false},  {0, 2, 1, false, false, true}, {2, 0, 1, true, false, true},
        {5, 1, 5, false, true, false},  {2, 1, 0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.rotation) << int(c.scale) << int(c.skew));
        TransformInterpolationState state;
        state.updateRotationModes(c.rotation, c.scale, c.skew);
        EXPECT_EQ(state.interpolateRotation, c.blendRotation);
        EXPECT_EQ(state.interpolateScale, c.blendScale);
        EXPECT_EQ(state.interpolateSkew, c.blendSkew);
    }
    for (uint8_t mode : {0, 1, 2, 3}) {
        TransformInterpolationState state;
        state.updatePerspectiveMode(mode);
        EXPECT_EQ(state.interpolatePerspective, mode == 1) << int(mode);
    }
}

TEST(TransformBlend, PartsFollowTheirFlags) {
    DecomposedTransform a, b;
    a.rotation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    b.rotation = Quaternion(0.0f, 0.0f, 0.6f, 0.8f);
    a.scale = Float4(1.0f, 2.0f, 3.0f, 9.0f);
    b.scale = Float4(3.0f, 4.0f, 5.0f, 7.0f);
    a.skew = Float4(0.0f, 0.5f, 1.0f, 0.0f);
    b.skew = Float4(1.0f, 1.5f, 2.0f, 0.0f);
    a.translation = Float4(0.0f, 0.0f, 0.0f, 1.0f);
    b.translation = Float4(4.0f, 8.0f, -4.0f, 1.0f);
    a.perspective = Float4(0.0f, 0.0f, 0.0f, 1.0f);
    b.perspective = Float4(0.2f, 0.4f, 0.0f, 3.0f);
    a.flipped = b.flipped = true;
    a.valid = b.valid = false;

    for (int flags = 0; flags < 32; flags++) {
        SCOPED_TRACE(flags);
        bool t = flags & 1, r = flags & 2, s = flags & 4, k = flags & 8, p = flags & 16;
        DecomposedTransform out = blendDecomposedTransforms(a, b, 0.5f, t, r, s, k, p, true);
        EXPECT_FALSE(out.flipped);
        EXPECT_TRUE(out.valid);
        // Blended x, y, z keep the older w; unblended parts are the newer ones whole.
        EXPECT_TRUE(sameBits(out.translation, t ? Float4(2.0f, 4.0f, -2.0f, 1.0f) : b.translation));
        EXPECT_TRUE(sameBits(out.scale, s ? Float4(2.0f, 3.0f, 4.0f, 9.0f) : b.scale));
        EXPECT_TRUE(sameBits(out.skew, k ? Float4(0.5f, 1.0f, 1.5f, 0.0f) : b.skew));
        EXPECT_TRUE(sameBits(out.perspective, p ? Float4(0.1f, 0.2f, 0.0f, 2.0f) : b.perspective));
        if (!r) {
            EXPECT_TRUE(sameBits(out.rotation, b.rotation));
        }
    }
}

TEST(TransformBlend, RotationTakesTheShortWay) {
    DecomposedTransform a, b;
    const float s45 = std::sin(0.7853982f), c45 = std::cos(0.7853982f);
    a.rotation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    b.rotation = -Quaternion(0.0f, 0.0f, s45, c45);  // 90 degrees about Z, the long way round
    auto rotationAt = [&](float t, bool angular) {
        return blendDecomposedTransforms(a, b, t, false, true, false, false, false, angular).rotation;
    };
    EXPECT_TRUE(sameBits(rotationAt(0.0f, true), a.rotation));
    EXPECT_TRUE(sameBits(rotationAt(0.0f, false), a.rotation));
    EXPECT_TRUE(near(rotationAt(1.0f, true), Quaternion(0.0f, 0.0f, s45, c45), 1e-7f));
    // Linear halfway is exactly 45 degrees about +Z: b was negated, not spun around.
    EXPECT_TRUE(near(rotationAt(0.5f, false), Quaternion(0.0f, 0.0f, std::sin(0.3926991f), std::cos(0.3926991f)),
                     1e-6f));
    // Along the arc from a to -b the rotation turns at an even rate: at t it has turned
    // t * 90 degrees about +Z. Compare with that in double precision.
    for (float t : {0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(t);
        const double half = t * 0.7853981633974483;
        Quaternion q = rotationAt(t, true);
        EXPECT_NEAR(q.z, std::sin(half), 1e-6);
        EXPECT_NEAR(q.w, std::cos(half), 1e-6);
        EXPECT_EQ(q.x, 0.0f);
        EXPECT_EQ(q.y, 0.0f);
    }
}

TEST(TransformInterpolation, MirrorIsReadToMatchTheNewerTransform) {
    DecomposedTransform older(identityMatrix());
    DecomposedTransform newer(diagonal(-1.0f, 1.0f, 1.0f, 1.0f));
    matchFlippedReading(older, newer);
    EXPECT_TRUE(sameBits(older.rotation, Quaternion(0.99999988f, 0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(sameBits(older.scale, Float4(1.0f, -1.0f, -1.0f, 0.0f)));

    // Blended frames move scale.x from 1 to -1 and keep the other axes instead of spinning.
    TransformInterpolationState state;
    state.updateTranslationMode(identityMatrix(), identityMatrix(), InterpolationOn);
    state.updateRotationModes(InterpolationOn, InterpolationOn, InterpolationOn);
    state.pushTransform(identityMatrix(), true);
    state.pushTransform(diagonal(-1.0f, 1.0f, 1.0f, 1.0f), true);
    EXPECT_TRUE(near(state.interpolate(0.25f, identityMatrix(), identityMatrix(), true),
                     diagonal(0.5f, 1.0f, 1.0f, 1.0f), 1e-6f));
    EXPECT_TRUE(near(state.interpolate(0.75f, identityMatrix(), identityMatrix(), true),
                     diagonal(-0.5f, 1.0f, 1.0f, 1.0f), 1e-6f));
}

float rowLength(const Float4x4& m, int row) { return std::sqrt(dot3(m.r[row], m.r[row])); }

TEST(TransformInterpolation, DecomposedPushesKeepARotatingObjectsSize) {
    const Float4x4 before = identityMatrix();
    const Float4x4 after = rotationZ(1.5707964f) * translationMatrix(Float4(2.0f, 0.0f, 0.0f, 1.0f));
    TransformInterpolationState state;
    state.updateTranslationMode(before, after, InterpolationOn);
    state.updateRotationModes(InterpolationOn, InterpolationOn, InterpolationOn);
    state.updatePerspectiveMode(InterpolationOn);

    // One push: the matrix blend, which shrinks the object halfway through the turn.
    state.pushTransform(after, true);
    Float4x4 blended = state.interpolate(0.5f, before, after, true);
    EXPECT_TRUE(sameBits(blended, lerpMatrixParts(before, after, true, true, true, 0.5f)));
    EXPECT_NEAR(rowLength(blended, 0), 0.70710677f, 1e-6f);

    // Two decomposed pushes: the parts blend and the size holds.
    state.pushTransform(before, true);
    state.pushTransform(after, true);
    Float4x4 turned = state.interpolate(0.5f, before, after, true);
    EXPECT_NEAR(rowLength(turned, 0), 1.0f, 1e-5f);
    EXPECT_TRUE(near(turned.r[3], Float4(1.0f, 0.0f, 0.0f, 1.0f), 1e-6f));
    EXPECT_TRUE(near(state.interpolate(1.0f, before, after, true), after, 1e-6f));

    // An undecomposed push drops back to the matrix blend until two decomposed pushes follow.
    state.pushTransform(after, false);
    EXPECT_FALSE(state.decomposed);
    EXPECT_TRUE(sameBits(state.interpolate(0.5f, before, after, true), blended));
    state.pushTransform(before, true);
    EXPECT_TRUE(sameBits(state.interpolate(0.5f, before, after, true), blended));
    state.pushTransform(after, true);
    EXPECT_NEAR(rowLength(state.interpolate(0.5f, before, after, true), 0), 1.0f, 1e-5f);
}

::testing::AssertionResult sameSplit(const DecomposedTransform& a, const DecomposedTransform& b) {
    for (const auto& [x, y] : {std::pair{a.rotation, b.rotation}, std::pair{a.scale, b.scale}, std::pair{a.skew, b.skew},
                               std::pair{a.translation, b.translation}, std::pair{a.perspective, b.perspective}}) {
        if (auto same = sameBits(x, y); !same) return same;
    }
    if (a.flipped != b.flipped || a.valid != b.valid) return ::testing::AssertionFailure() << "flags differ";
    return ::testing::AssertionSuccess();
}

// A state continued from an earlier one (its older split left out) and then pushed is the
// earlier one copied whole and pushed the same way, every field to the bit: whichever slot is
// the newest, whatever the modes and the step carried, for a decomposed push, a split pushed
// as it is and an undecomposed push. The continued state starts from another transform's
// splits, so a part the push fails to overwrite shows.
TEST(TransformInterpolation, AContinuedStateIsTheCopiedOneAfterThePush) {
    const Float4x4 a = rotationZ(0.4f) * translationMatrix(Float4(1.0f, 2.0f, 3.0f, 1.0f));
    const Float4x4 b = rotationZ(0.9f) * translationMatrix(Float4(20.0f, 2.0f, 3.0f, 1.0f));
    const Float4x4 c = diagonal(-2.0f, 1.0f, 1.0f, 1.0f);
    // Far enough from b that an automatic translation is blended only after a step like b's.
    const Float4x4 d = rotationZ(1.2f) * translationMatrix(Float4(60.0f, 2.0f, 3.0f, 1.0f));
    const Float4x4 other = rotationZ(2.5f) * diagonal(3.0f, 3.0f, 3.0f, 1.0f);
    struct Earlier {
        uint8_t translation, rotation, scale, skew, perspective;
        int pushes;  // of a, b and c in turn; an odd count leaves the other slot the newest
        bool lastDecomposed;
    };
    const Earlier earlier[] = {
        {InterpolationAuto, InterpolationAuto, InterpolationAuto, InterpolationAuto, InterpolationOn, 2, true},
        {InterpolationOn, InterpolationOn, InterpolationOff, InterpolationOn, InterpolationOff, 3, true},
        {InterpolationOff, InterpolationAuto, InterpolationOn, InterpolationAuto, InterpolationAuto, 1, false},
        {InterpolationAuto, InterpolationOff, InterpolationAuto, InterpolationOff, InterpolationOn, 3, false},
    };
    const Float4x4 sequence[] = {a, b, c};
    for (const Earlier& e : earlier) {
        TransformInterpolationState before;
        for (int k = 0; k < e.pushes; k++) {
            const Float4x4& from = k == 0 ? identityMatrix() : sequence[k - 1];
            before.updateTranslationMode(from, sequence[k], e.translation);
            before.updateRotationModes(e.rotation, e.scale, e.skew);
            before.updatePerspectiveMode(e.perspective);
            before.pushTransform(sequence[k], k + 1 < e.pushes || e.lastDecomposed);
        }
        for (int push = 0; push < 3; push++) {
            SCOPED_TRACE(testing::Message() << e.pushes << " pushes, push kind " << push);
            TransformInterpolationState copied = before;
            TransformInterpolationState continued;
            continued.pushTransform(other, true);
            continued.pushTransform(other * other, true);
            continued.updateTranslationMode(d, identityMatrix(), InterpolationAuto);
            continued.continueFrom(before);
            for (TransformInterpolationState* s : {&copied, &continued}) {
                s->updateTranslationMode(sequence[e.pushes - 1], d, e.translation);
                s->updateRotationModes(e.rotation, e.scale, e.skew);
                s->updatePerspectiveMode(e.perspective);
                if (push == 2) {
                    s->pushSplit(DecomposedTransform(d));
                } else {
                    s->pushTransform(d, push == 0);
                }
            }
            EXPECT_TRUE(sameSplit(continued.slots[0], copied.slots[0]));
            EXPECT_TRUE(sameSplit(continued.slots[1], copied.slots[1]));
            EXPECT_TRUE(sameBits(continued.lastTranslationStep, copied.lastTranslationStep));
            EXPECT_EQ(continued.newest, copied.newest);
            EXPECT_EQ(continued.interpolateTranslation, copied.interpolateTranslation);
            EXPECT_EQ(continued.interpolateRotation, copied.interpolateRotation);
            EXPECT_EQ(continued.interpolateScale, copied.interpolateScale);
            EXPECT_EQ(continued.interpolateSkew, copied.interpolateSkew);
            EXPECT_EQ(continued.interpolatePerspective, copied.interpolatePerspective);
            EXPECT_EQ(continued.decomposed, copied.decomposed);
            EXPECT_TRUE(sameBits(continued.interpolate(0.5f, sequence[e.pushes - 1], d, true),
                                 copied.interpolate(0.5f, sequence[e.pushes - 1], d, true)));
        }
    }
}

// A drawn frame's two weights taken together give what interpolate gives at each, to the bit:
// for states whose splits turn (a little, half a turn the long way, not at all), mirror, skew
// and project, with each part's mode on or off, decomposed or not, blended along the arc or
// linearly; at weights of 0, 1, one half (where both ends' angles are one number), equal
// weights, signed zeros, weights outside [0, 1] and a NaN.
TEST(TransformInterpolation, BothWeightsOfADrawnFrameAreEachInterpolatedAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Float4x4 turned = rotationZ(0.6f) * translationMatrix(Float4(2.0f, -1.0f, 3.0f, 1.0f));
    Float4x4 skewed = rotationZ(-0.3f) * diagonal(2.0f, 0.5f, 1.5f, 1.0f);
    skewed.m(4) = 0.7f;
    skewed.m(8) = -0.4f;
    Float4x4 projective = rotationZ(1.1f);
    projective.m(3) = 0.25f;
    projective.m(15) = 2.0f;
    struct Case {
        const char* name;
        Float4x4 older, newer;
        uint8_t translation, rotation, scale, skew, perspective;
        bool decompose;
    } cases[] = {
        {"turning and moving", identityMatrix(), turned, InterpolationOn, InterpolationAuto, InterpolationAuto,
         InterpolationAuto, InterpolationOff, true},
        {"standing", turned, turned, InterpolationOn, InterpolationOn, InterpolationOn, InterpolationOn, InterpolationOn, true},
        {"a near half turn", rotationZ(0.1f), rotationZ(3.2f), InterpolationOff, InterpolationOn, InterpolationOff,
         InterpolationOff, InterpolationOff, true},
        {"mirrored against the older", identityMatrix(), diagonal(-1.0f, 1.0f, 1.0f, 1.0f), InterpolationOn, InterpolationOn,
         InterpolationOn, InterpolationOn, InterpolationOn, true},
        {"skewed, rotation off", turned, skewed, InterpolationOn, InterpolationOff, InterpolationOn, InterpolationOn,
         InterpolationOff, true},
        {"projective", identityMatrix(), projective, InterpolationOn, InterpolationOn, InterpolationOff, InterpolationOff,
         InterpolationOn, true},
        {"not decomposed", turned, skewed, InterpolationOn, InterpolationOn, InterpolationOn, InterpolationOn, InterpolationOn,
         false},
    };
    const std::pair<float, float> weights[] = {{0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.25f, 0.75f},
                                               {-0.0f, 0.0f}, {2.0f, -1.0f}, {nan, 0.5f}, {0.3f, nan}};
    for (const Case& c : cases) {
        TransformInterpolationState state;
        state.updateTranslationMode(c.older, c.newer, c.translation);
        state.updateRotationModes(c.rotation, c.scale, c.skew);
        state.updatePerspectiveMode(c.perspective);
        state.pushTransform(c.older, c.decompose);
        state.pushTransform(c.newer, c.decompose);
        for (bool angular : {true, false}) {
            for (const auto& [t0, t1] : weights) {
                SCOPED_TRACE(testing::Message() << c.name << ", angular " << angular << ", weights " << t0 << " " << t1);
                Float4x4 out0, out1;
                state.interpolateTwice(t0, t1, c.older, c.newer, angular, out0, out1);
                EXPECT_TRUE(sameBits(out0, state.interpolate(t0, c.older, c.newer, angular)));
                EXPECT_TRUE(sameBits(out1, state.interpolate(t1, c.older, c.newer, angular)));
            }
        }
    }
}

}  // namespace

// Four at a time, each state's two blends are what interpolateTwice gives it alone, to the bit
// (a NaN matching any NaN): states that turn a little, half a turn, the long way or not at all,
// mirror against the older split, skew, scale and project, each part's flag on and off; exact
// rotations a quarter turn apart or equal; splits planted with a NaN of either sign, an infinity or a -0 in each part's lanes in turn; along
// the arc and linearly, at weights of one half and zero, equal weights, signed zeros, weights
// outside [0, 1] and a NaN. Every state is taken in each of the four lanes (the run started one
// to three states later), and the last few of each run past a whole four.
TEST(TransformInterpolation, FourBlendsAtATimeAreEachStatesOwn) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Float4x4 turned = rotationZ(0.6f) * translationMatrix(Float4(2.0f, -1.0f, 3.0f, 1.0f));
    Float4x4 skewed = rotationZ(-0.3f) * diagonal(2.0f, 0.5f, 1.5f, 1.0f);
    skewed.m(4) = 0.7f;
    skewed.m(8) = -0.4f;
    skewed.m(9) = 0.2f;
    Float4x4 projective = rotationZ(1.1f);
    projective.m(3) = 0.25f;
    projective.m(15) = 2.0f;
    const struct Pair {
        Float4x4 older, newer;
    } pairs[] = {
        {identityMatrix(), turned},
        {turned, turned},
        {rotationZ(0.1f), rotationZ(3.2f)},
        {rotationZ(-2.0f), rotationZ(2.0f)},
        {identityMatrix(), diagonal(-1.0f, 1.0f, 1.0f, 1.0f)},
        {diagonal(1.0f, -2.0f, 3.0f, 1.0f), skewed},
        {turned, skewed},
        {identityMatrix(), projective},
        {skewed, projective * turned},
    };
    std::vector<TransformInterpolationState> states;
    uint32_t seed = 91;
    for (const Pair& pair : pairs) {
        for (int flags = 0; flags < 32; flags += 3) {
            TransformInterpolationState s;
            s.pushTransform(pair.older, true);
            s.pushTransform(pair.newer, true);
            s.interpolateTranslation = (flags & 1) != 0;
            s.interpolateRotation = (flags & 2) != 0 || flags == 0;
            s.interpolateScale = (flags & 4) != 0;
            s.interpolateSkew = (flags & 8) != 0;
            s.interpolatePerspective = (flags & 16) != 0;
            ASSERT_TRUE(s.blendsSplits());
            states.push_back(s);
        }
    }
    // Rotations planted exactly: quarter, half and no turns between them, where the angle
    // between the two is exactly pi/2 or 0 and a lane holds -0.
    const float h = 0.70710677f;
    const Quaternion rotations[] = {Quaternion(0.0f, 0.0f, 0.0f, 1.0f), Quaternion(0.0f, 0.0f, 1.0f, 0.0f),
                                    Quaternion(0.0f, 0.0f, h, h),       Quaternion(-0.0f, h, -0.0f, -h),
                                    Quaternion(1.0f, -0.0f, 0.0f, 0.0f), Quaternion(0.5f, -0.5f, 0.5f, 0.5f)};
    for (const Quaternion& older : rotations) {
        for (const Quaternion& newer : rotations) {
            TransformInterpolationState s = states[0];
            s.interpolateRotation = true;
            s.slots[s.newest ^ 1].rotation = older;
            s.slots[s.newest].rotation = newer;
            states.push_back(s);
        }
    }
    // Each lane of each part of either split in turn holds an odd value, all flags on.
    const size_t plain = states.size();
    Float4 DecomposedTransform::*const parts[] = {&DecomposedTransform::rotation, &DecomposedTransform::scale,
                                                  &DecomposedTransform::skew, &DecomposedTransform::translation,
                                                  &DecomposedTransform::perspective};
    for (auto part : parts) {
        for (int lane = 0; lane < 4; lane++) {
            for (float value : {nan, -nan, inf, -inf, -0.0f}) {
                TransformInterpolationState s = states[static_cast<size_t>(randomFloat(seed) * static_cast<float>(plain))];
                s.interpolateTranslation = s.interpolateRotation = s.interpolateScale = s.interpolateSkew =
                    s.interpolatePerspective = true;
                (s.slots[lane & 1].*part)[lane] = value;
                states.push_back(s);
            }
        }
    }
    ASSERT_NE(states.size() % 4, 0u);
    const auto same = [](const Float4x4& actual, const Float4x4& expected) {
        Float4x4 a = actual, e = expected;
        for (int i = 0; i < 16; i++)
            if (std::isnan(a.m(i)) && std::isnan(e.m(i))) a.m(i) = e.m(i) = 0.0f;
        return sameBits(a, e);
    };
    const std::pair<float, float> weights[] = {{0.5f, 0.0f}, {0.5f, 0.5f}, {0.25f, 1.0f}, {-0.0f, 0.0f},
                                               {2.0f, -1.0f}, {3.5f, -2.5f}, {nan, 0.5f}, {0.3f, nan}};
    const Float4x4 unused = identityMatrix();
    for (bool angular : {true, false}) {
        for (const auto& [t0, t1] : weights) {
            for (size_t start = 0; start < 4; start++) {
                const size_t count = states.size() - start;
                std::vector<Float4x4> blended0(count), blended1(count);
                std::vector<const TransformInterpolationState*> in;
                std::vector<Float4x4*> out0, out1;
                for (size_t k = 0; k < count; k++) {
                    in.push_back(&states[start + k]);
                    out0.push_back(&blended0[k]);
                    out1.push_back(&blended1[k]);
                }
                interpolateSplitsTwice(in.data(), count, t0, t1, angular, out0.data(), out1.data());
                for (size_t k = 0; k < count; k++) {
                    SCOPED_TRACE(testing::Message() << "state " << start + k << " in lane " << k % 4 << ", angular "
                                                    << angular << ", weights " << t0 << " " << t1);
                    Float4x4 expected0, expected1;
                    states[start + k].interpolateTwice(t0, t1, unused, unused, angular, expected0, expected1);
                    ASSERT_TRUE(same(blended0[k], expected0));
                    ASSERT_TRUE(same(blended1[k], expected1));
                }
            }
        }
    }
}
