#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "float_checks.h"
#include "framebuffers/matrix_math.h"

namespace matrix_math_test {
namespace {

using namespace Prism;
using framebuffers_test::diagonal;
using framebuffers_test::sameBits;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The three matrix tests the interpreter uses to sort projections from views, on the
// identity with one element changed.
TEST(MatrixMath, IdentityAffineAndProjectiveWTests) {
    struct Case {
        const char* name;
        int element;  // -1: the identity unchanged
        float value;
        bool identity, affine, projectiveW;
    } cases[] = {
        {"identity", -1, 0.0f, true, true, false},
        {"NaN on the diagonal", 5, nan, false, true, false},
        {"NaN in m15", 15, nan, false, false, false},
        {"one ulp above 1 in m0", 0, std::nextafter(1.0f, 2.0f), false, true, false},
        {"one ulp off 0 in m12", 12, std::numeric_limits<float>::denorm_min(), false, true, false},
        {"m15 one ulp below 1", 15, 0.99999994f, false, false, false},
        {"-0.0 in m3", 3, -0.0f, true, true, false},
        {"-0.0 in m7", 7, -0.0f, true, true, false},
        {"-0.0 in m11", 11, -0.0f, true, true, false},
        {"projective m11", 11, -1.0f, false, false, false},
        {"m15 1.0000005", 15, 1.0000005f, false, false, false},
        {"m15 0", 15, 0.0f, false, false, false},
        {"m15 0.5", 15, 0.5f, false, false, true},
        {"m15 -1", 15, -1.0f, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Float4x4 m = identityMatrix();
        if (c.element >= 0) m.m(c.element) = c.value;
        EXPECT_EQ(isIdentity(m), c.identity);
        EXPECT_EQ(isAffine(m), c.affine);
        EXPECT_EQ(hasProjectiveW(m), c.projectiveW);
        EXPECT_EQ(canDecompose(m), c.projectiveW);
    }
}

TEST(MatrixMath, RandomFloatSequence) {
    uint32_t state = 0;
    float first = randomFloat(state);
    EXPECT_EQ(state, 1013904223u);
    EXPECT_EQ(first, std::ldexp(7271263.0f, -24));  // exactly, with 24-bit resolution
    EXPECT_FLOAT_EQ(first, 0.43340105f);
    float second = randomFloat(state);
    EXPECT_EQ(state, 1196435762u);
    EXPECT_NEAR(second, 0.31312859f, 1e-7f);

    // The same seed gives the same sequence; every value stays below 1.
    uint32_t again = 0;
    EXPECT_EQ(randomFloat(again), first);
    uint32_t big = 0xFFFFFFFFu;
    for (int i = 0; i < 1000; i++) {
        float v = randomFloat(big);
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }
}

// Console-convention perspective: clip z from -w to +w, looking down -z.
Float4x4 perspective(float fovY, float aspect, float nearZ, float farZ) {
    float f = 1.0f / std::tan(fovY / 2.0f);
    Float4x4 p;
    p.m(0) = f / aspect;
    p.m(5) = f;
    p.m(10) = (farZ + nearZ) / (nearZ - farZ);
    p.m(11) = -1.0f;
    p.m(14) = 2.0f * farZ * nearZ / (nearZ - farZ);
    return p;
}

TEST(MatrixMath, ProjectionReadouts) {
    Float4x4 standard = perspective(1.0471976f, 4.0f / 3.0f, 0.5f, 100.0f);
    EXPECT_NEAR(standard.m(5), 1.7320508f, 1e-6f);
    EXPECT_NEAR(projectionFovY(standard), 1.0471976f, 1e-6f);
    EXPECT_NEAR(projectionNear(standard), 0.5f, 1e-5f);
    EXPECT_NEAR(projectionFar(standard), 100.0f, 1e-2f);

    // Below the floors the floors stand.
    EXPECT_EQ(projectionNear(perspective(1.0f, 1.0f, 1e-7f, 100.0f)), 1e-5f);
    Float4x4 flat = standard;
    flat.m(11) = 0.0f;  // no field of view at all
    EXPECT_EQ(projectionFovY(flat), 0.01f);

    // A NaN result passes through the floors.
    Float4x4 zero;
    EXPECT_TRUE(std::isnan(projectionNear(zero)));
    EXPECT_TRUE(std::isnan(projectionFar(zero)));
    EXPECT_TRUE(std::isnan(projectionFovY(zero)));
}

TEST(MatrixMath, Barycentric) {
    const Float4 a(1.0f, 1.0f, 0.0f, 0.0f), b(5.0f, 1.0f, 0.0f, 0.0f), c(1.0f, 3.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        Float4 p;
        float u, v;
    } cases[] = {
        {"A", a, 0.0f, 0.0f},
        {"B", b, 1.0f, 0.0f},
        {"C", c, 0.0f, 1.0f},
        {"middle of BC", Float4(3.0f, 2.0f, 7.0f, 9.0f), 0.5f, 0.5f},
        {"outside", Float4(-3.0f, 1.0f, 0.0f, 0.0f), -1.0f, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(sameBits(barycentric2D(k.p, a, b, c), Float4(k.u, k.v, 0.0f, 0.0f)));
    }
    // A degenerate triangle gives no finite answer, which the inspector's inside test rejects.
    Float4 degenerate = barycentric2D(Float4(2.0f, 2.0f, 0.0f, 0.0f), a, a, c);
    EXPECT_FALSE(std::isfinite(degenerate.x) && std::isfinite(degenerate.y));
}

// The three blocks of elements lerpMatrixParts blends on their own.
enum Block { Rows, Translation, Projective };
Block blockOf(int element) {
    if (element % 4 == 3) return Projective;
    return element >= 12 ? Translation : Rows;
}

TEST(MatrixMath, LerpMatrixParts) {
    Float4x4 a, b;
    for (int i = 0; i < 16; i++) {
        a.m(i) = static_cast<float>(i + 1);
        b.m(i) = static_cast<float>(100 + 3 * i);
    }
    for (int flags = 0; flags < 8; flags++) {
        bool translation = flags & 1, rows = flags & 2, projective = flags & 4;
        SCOPED_TRACE(flags);
        Float4x4 half = lerpMatrixParts(a, b, translation, rows, projective, 0.5f);
        for (int i = 0; i < 16; i++) {
            Block part = blockOf(i);
            bool blended = (part == Rows && rows) || (part == Translation && translation) ||
                           (part == Projective && projective);
            EXPECT_EQ(half.m(i), blended ? (a.m(i) + b.m(i)) / 2.0f : b.m(i)) << "m" << i;
        }
    }
    EXPECT_TRUE(sameBits(lerpMatrixParts(a, b, false, false, false, 0.3f), b));
    EXPECT_TRUE(sameBits(lerpMatrixParts(a, b, true, true, true, 0.0f), a));
    EXPECT_TRUE(sameBits(lerpMatrixParts(a, b, true, true, true, 1.0f), b));
    EXPECT_TRUE(sameBits(lerpMatrix(a, b, 0.0f), a));
    EXPECT_TRUE(sameBits(lerpMatrix(a, b, 1.0f), b));
    EXPECT_EQ(lerpMatrix(a, b, 0.25f).m(4), 5.0f + (112.0f - 5.0f) * 0.25f);
}

TEST(MatrixMath, DistanceSumsPairsThenRows) {
    Float4x4 a, b;
    // Row 0 differs by (1e8, 3, 3, 0): summed (d0 + d1) + (d2 + d3) both 3s vanish in 1e8;
    // summed right to left they would add up to 8 more.
    a.r[0] = Float4(1e8f, 3.0f, 3.0f, 0.0f);
    EXPECT_EQ(matrixDistance(a, b), 1e8f);
    EXPECT_EQ(matrixDistance(b, a), 1e8f);
    EXPECT_EQ(matrixDistance(identityMatrix(), identityMatrix()), 0.0f);
    Float4x4 c;
    c.r[1] = Float4(-1.0f, 0.0f, 0.0f, 0.0f);
    c.r[3] = Float4(0.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_EQ(matrixDistance(c, Float4x4()), 3.0f);
}

TEST(MatrixMath, CameraHelpers) {
    Float4x4 t = translationMatrix(Float4(1.0f, 2.0f, 3.0f, 9.0f));
    EXPECT_TRUE(sameBits(t.r[3], Float4(1.0f, 2.0f, 3.0f, 1.0f)));
    EXPECT_TRUE(sameBits(t.r[0], identityMatrix().r[0]));
    // A point moves by the translation (row vector times matrix).
    EXPECT_TRUE(sameBits(Float4(1.0f, 1.0f, 1.0f, 1.0f) * t, Float4(2.0f, 3.0f, 4.0f, 1.0f)));

    for (float angle : {0.0f, 0.5f, 1.5707964f, -2.0f}) {
        SCOPED_TRACE(angle);
        for (const Float3x3& r : {rotationMatrixY(angle), rotationMatrixX(angle)}) {
            // Orthonormal rows with zero w lanes; the trace of a rotation is 1 + 2 cos angle.
            EXPECT_NEAR(trace3(r), 1.0f + 2.0f * std::cos(angle), 1e-6f);
            for (int i = 0; i < 3; i++) {
                EXPECT_EQ(r.r[i].w, 0.0f);
                EXPECT_NEAR(dot3(r.r[i], r.r[i]), 1.0f, 1e-6f);
                EXPECT_NEAR(dot3(r.r[i], r.r[(i + 1) % 3]), 0.0f, 1e-6f);
            }
        }
    }
    // As row vectors, (1, 0, 0) * Y(a) = (cos a, 0, sin a) and (0, 1, 0) * X(a) = (0, cos a, -sin a).
    Float3x3 y = rotationMatrixY(1.5707964f);
    EXPECT_NEAR(y.r[0].z, 1.0f, 1e-6f);
    EXPECT_NEAR(y.r[2].x, -1.0f, 1e-6f);
    Float3x3 x = rotationMatrixX(1.5707964f);
    EXPECT_NEAR(x.r[1].z, -1.0f, 1e-6f);
    EXPECT_NEAR(x.r[2].y, 1.0f, 1e-6f);

    Float4x4 m = diagonal(2.0f, 3.0f, 4.0f, 5.0f);
    m.r[0].w = 7.0f;
    Float3x3 upper = upperFloat3x3(m);
    EXPECT_TRUE(sameBits(upper.r[0], Float4(2.0f, 0.0f, 0.0f, 0.0f)));
    Float3x3 unit = normalizeRows(upper);
    EXPECT_TRUE(sameBits(unit.r[1], Float4(0.0f, 1.0f, 0.0f, 0.0f)));
    Float3x3 skewed;
    skewed.r[0] = Float4(3.0f, 4.0f, 0.0f, 10.0f);  // w is divided too
    skewed.r[1] = Float4(0.0f, 0.0f, -2.0f, 0.0f);
    skewed.r[2] = Float4(0.0f, 1.0f, 0.0f, 0.0f);
    Float3x3 n = normalizeRows(skewed);
    EXPECT_TRUE(sameBits(n.r[0], Float4(0.6f, 0.8f, 0.0f, 2.0f)));
    EXPECT_TRUE(sameBits(n.r[1], Float4(0.0f, 0.0f, -1.0f, 0.0f)));
}

TEST(MatrixMath, ProductFollowsRowVectors) {
    Float4x4 scale = diagonal(2.0f, 2.0f, 2.0f, 1.0f);
    Float4x4 move = translationMatrix(Float4(1.0f, 0.0f, 0.0f, 0.0f));
    // Scale first, then move: the point (1, 1, 1) becomes (3, 2, 2).
    Float4 p = Float4(1.0f, 1.0f, 1.0f, 1.0f) * (scale * move);
    EXPECT_TRUE(sameBits(p, Float4(3.0f, 2.0f, 2.0f, 1.0f)));
    EXPECT_TRUE(sameBits(identityMatrix() * move, move));
}

// The general inverse: a projective matrix times its inverse is the identity; singular and
// non-finite matrices have none and leave the output alone.
TEST(MatrixMath, InverseOrNone) {
    const Float4x4 m = Float4x4::fromElements({2, 0, 1, 0, 0, 3, 0, 1, 1, 0, -1, -1, 4, 5, -2, 0});
    Float4x4 inverse;
    ASSERT_TRUE(invertMatrix(m, inverse));
    const Float4x4 product = m * inverse;
    for (int i = 0; i < 16; i++) EXPECT_NEAR(product.m(i), (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
    const Float4x4 back = inverse * m;
    for (int i = 0; i < 16; i++) EXPECT_NEAR(back.m(i), (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;

    const Float4x4 untouched = translationMatrix(Float4(1, 2, 3, 1));
    const struct {
        const char* name;
        Float4x4 m;
    } none[] = {
        {"zero", Float4x4()},
        {"two equal rows", Float4x4::fromElements({1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"NaN", Float4x4::fromElements({nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"overflowing", diagonal(1e30f, 1e30f, 1e30f, 1e30f)},
    };
    for (const auto& c : none) {
        Float4x4 out = untouched;
        EXPECT_FALSE(invertMatrix(c.m, out)) << c.name;
        EXPECT_TRUE(out == untouched) << c.name;
    }
}

// The transform of normals: the transpose of the inverse, so that its transpose times the
// matrix is the identity; a singular matrix gives non-finite elements instead of a refusal.
TEST(MatrixMath, InverseTransposeOfNormals) {
    const Float4x4 m = Float4x4::fromElements({2, 0, 1, 0, 0, 3, 0, 1, 1, 0, -1, -1, 4, 5, -2, 0});
    const Float4x4 n = inverseTranspose(m);
    Float4x4 inverse;
    ASSERT_TRUE(invertMatrix(m, inverse));
    for (int row = 0; row < 4; row++) {
        for (int lane = 0; lane < 4; lane++) EXPECT_NEAR(n.m(row * 4 + lane), inverse.m(lane * 4 + row), 1e-6f);
    }
    // A uniform scale by 2 turns normals by 1/2; a pure rotation leaves them to itself.
    EXPECT_TRUE(sameBits(inverseTranspose(diagonal(2.0f, 2.0f, 2.0f, 1.0f)), diagonal(0.5f, 0.5f, 0.5f, 1.0f)));
    EXPECT_FALSE(std::isfinite(inverseTranspose(diagonal(1.0f, 0.0f, 1.0f, 1.0f)).m(0)));
}

// The cofactor form of the inverse's transpose written out element by element, one scalar
// operation at a time: what inverseTranspose works out four lanes at once.
Float4x4 writtenOutInverseTranspose(const Float4x4& m) {
    float a[16];
    for (int i = 0; i < 16; i++) a[i] = m.m(i);
    const float s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
    const float s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    const float c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
    const float c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    const float inv = 1.0f / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
    const float b[16] = {
        (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv,    (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv,
        (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv, (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv,
        (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv,   (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv,
        (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv, (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv,
        (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv,    (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv,
        (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv, (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv,
        (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv,   (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv,
        (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv, (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv,
    };
    Float4x4 out;
    for (int row = 0; row < 4; row++) {
        for (int lane = 0; lane < 4; lane++) out.m(row * 4 + lane) = b[lane * 4 + row];
    }
    return out;
}

// Matrices of random elements (each lane's sums and their signs differ), singular ones
// (infinite and NaN elements), and with one NaN of either sign, an infinity or a -0 at each
// place in turn, so an operation taken in another lane, with another sign or in another order
// shows in the result's bits.
std::vector<std::pair<std::string, Float4x4>> inverseTransposeCases() {
    std::vector<std::pair<std::string, Float4x4>> cases = {
        {"identity", identityMatrix()},
        {"projective", Float4x4::fromElements({2, 0, 1, 0, 0, 3, 0, 1, 1, 0, -1, -1, 4, 5, -2, 0})},
        {"singular", diagonal(1.0f, 0.0f, 1.0f, 1.0f)},
        {"zero", Float4x4()},
        {"overflowing", diagonal(1e30f, 1e30f, 1e30f, 1e30f)},
    };
    uint32_t state = 12345;
    for (int k = 0; k < 24; k++) {
        float e[16];
        for (float& x : e) x = randomFloat(state) * 8.0f - 4.0f;
        cases.push_back({"random " + std::to_string(k), Float4x4::fromElements(e)});
    }
    const float negativeNaN = -std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 16; i++) {
        const Float4x4 base = cases[5 + i % 8].second;
        for (const auto& [name, value] : {std::pair{"NaN", nan}, std::pair{"negative NaN", negativeNaN},
                                          std::pair{"infinity", -inf}, std::pair{"-0", -0.0f}}) {
            Float4x4 m = base;
            m.m(i) = value;
            cases.push_back({std::string(name) + " at m" + std::to_string(i), m});
        }
    }
    return cases;
}

// A NaN matches any NaN: the sign a NaN takes through a sum with a negated operand is the
// compiler's choice (GCC folds a + -b into a - b where the build's options let it), for the
// written-out form as much as for the vector ones. Every other element keeps its bits.
::testing::AssertionResult sameButNaNs(const Float4x4& actual, const Float4x4& expected) {
    Float4x4 a = actual, e = expected;
    for (int i = 0; i < 16; i++)
        if (std::isnan(a.m(i)) && std::isnan(e.m(i))) a.m(i) = e.m(i) = nan;
    return sameBits(a, e);
}

// Every element of the four-lane inverse transpose has the bits of its written-out form.
TEST(MatrixMath, InverseTransposeIsItsWrittenOutCofactorForm) {
    for (const auto& [name, m] : inverseTransposeCases()) {
        EXPECT_TRUE(sameButNaNs(inverseTranspose(m), writtenOutInverseTranspose(m))) << name;
    }
}

// The inverse transposes of a run of matrices, four to a vector, are each matrix's own:
// every case of the table in each of the four lanes (the run started one to three matrices
// later), read from an unaligned copy, with the last one to three matrices of each run past a
// whole four.
TEST(MatrixMath, InverseTransposesOfARunAreEachMatrixsOwn) {
    const auto cases = inverseTransposeCases();
    ASSERT_NE(cases.size() % 4, 0u);
    std::vector<unsigned char> bytes(cases.size() * sizeof(Float4x4) + 1);
    for (size_t k = 0; k < cases.size(); k++) std::memcpy(&bytes[1 + k * sizeof(Float4x4)], &cases[k].second, sizeof(Float4x4));
    for (size_t start = 0; start < 4; start++) {
        const size_t count = cases.size() - start;
        std::vector<Float4x4> out(count);
        inverseTransposeEach(&bytes[1 + start * sizeof(Float4x4)], count, out.data());
        for (size_t k = 0; k < count; k++) {
            const auto& [name, m] = cases[start + k];
            EXPECT_TRUE(sameButNaNs(out[k], inverseTranspose(m))) << name << ", lane " << k % 4 << " of a run from " << start;
        }
    }
}

}  // namespace
}  // namespace matrix_math_test
