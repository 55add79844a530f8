// The maths library against a reference in the same operation order (bit for bit) and
// against libm (within 2 ulp).
#include <cmath>
#include <cstring>
#include <random>

#include "kit.h"
#include "libs/math/math.h"

namespace {

uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
double dbl(uint32_t hi, uint32_t lo) {
    const uint64_t u = static_cast<uint64_t>(hi) << 32 | lo;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
// Distance in representable floats. Negative bit patterns are remapped as INT32_MIN - i, so that
// the keys rise with the value: -0.0 becomes 0, the same as +0.0, and the smallest negative
// denormal becomes -1. The keys are 64-bit because the gap between a large positive and a large
// negative float does not fit in 32 bits.
int64_t ulps(float a, float b) {
    auto key = [](float f) {
        const int32_t i = static_cast<int32_t>(bits(f));
        return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
    };
    return std::llabs(key(a) - key(b));
}

// The library's polynomial and the pi split as the cartridge holds them.
const double kC1 = dbl(0xbfc55554, 0xbc83656d), kC2 = dbl(0x3f8110ed, 0x3804c2a0);
const double kC3 = dbl(0xbf29f6ff, 0xeea56814), kC4 = dbl(0x3ec5dbdf, 0x0e314bfe);
// kRpi is 1/pi, and kPihi + kPilo together are pi. The low 28 bits of kPihi are zero, so n * kPihi
// is exact for the multiples used here, and kPilo then restores the part of pi that was cut off.
const double kRpi = dbl(0x3fd45f30, 0x6dc9c883), kPihi = dbl(0x400921fb, 0x50000000);
const double kPilo = dbl(0x3e6110b4, 0x611a6263);
// Built from its bits because the tests compare the pattern itself: a NaN is unequal to
// everything, and the NAN macro need not carry this payload.
const float kNan = [] {
    const uint32_t b = 0x7FBFFFFF;
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}();

// An odd polynomial for the sine, worked in double and rounded to float once at the end. The
// grouping is part of the reference: regrouping the terms can change the last bit, and the tests
// compare bits.
float ref_poly(double t) {
    const double s = t * t;
    return static_cast<float>(t + (t * s) * (kC1 + s * (kC2 + s * (kC3 + s * kC4))));
}
float ref_sin(float x) {
    // k holds the eight exponent bits and the top mantissa bit, without the sign. 230 is exponent
    // 115 with that bit clear, so k < 230 means |x| < 2^-12, and 255 is exponent 127 with it set,
    // so k < 255 means |x| < 1.5.
    const uint32_t k = (bits(x) >> 22) & 0x1FF;
    if (k < 230) return x;
    if (k < 255) return ref_poly(x);
    const double q = x * kRpi;
    // The cast truncates towards zero, so adding or subtracting a half first rounds to the nearest
    // multiple of pi. For x = 2.0, q is 0.637 and n is 1; the polynomial gets 2 - pi = -1.142 and
    // gives -0.909, and the odd n flips it to 0.909.
    const int32_t n = static_cast<int32_t>(q >= 0 ? q + 0.5 : q - 0.5);
    const float r = ref_poly((x - n * kPihi) - n * kPilo);
    return (n & 1) ? -r : r;
}
// Uses cos(a) = (-1)^n * sin(a - (n - 0.5) * pi), so the same polynomial serves, and taking |x|
// makes the result even. For x = 0, q is 0.5 and n is 1, the polynomial gets -pi/2 and gives about
// -1, and the odd n turns that into 1.
float ref_cos(float x) {
    const double a = std::fabs(static_cast<double>(x));
    const double q = a * kRpi + 0.5;
    const int32_t n = static_cast<int32_t>(q >= 0 ? q + 0.5 : q - 0.5);
    const double d = n - 0.5;
    const float r = ref_poly((a - d * kPihi) - d * kPilo);
    return (n & 1) ? -r : r;
}

class MathTest : public kit::RdramTest {
protected:
    // Plants the constants in emulated memory before each test. The seven doubles of sin_k go to
    // two separate tables, each followed by a float zero and two doubles of 0.5. A test may
    // overwrite a constant for its own purpose, as the perspective test does, because the values
    // are written again here.
    void SetUp() override {
        kit::RdramTest::SetUp();
        const double sin_k[] = {kC1, kC2, kC3, kC4, kRpi, kPihi, kPilo};
        for (int i = 0; i < 7; i++) {
            kit::wf64(0x800D6E28 + 8 * i, sin_k[i]);
            kit::wf64(0x800D6BC8 + 8 * i, sin_k[i]);
        }
        kit::wf64(0x800D6E68, 0.5);
        kit::wf64(0x800D6E70, 0.5);
        kit::wf32(0x800D6E60, 0.0f);
        kit::wf64(0x800D6C08, 0.5);
        kit::wf64(0x800D6C10, 0.5);
        kit::wf32(0x800D6C00, 0.0f);
        // TrigonometryEdges expects exactly this pattern back from both functions for a NaN
        // argument.
        kit::wf32(0x800D6C90, kNan);
        kit::wf32(0x800E4E30, 3.14159265358979323846f / 180.0f);
        kit::wf32(0x800E4BA0, 3.14159265358979323846f / 180.0f);
        kit::wf64(0x800D6CA0, 1.0);
        kit::wf64(0x800D6CA8, 1.0);
        // Two copies of the perspective constants: degrees to radians, the near + far limit, the
        // numerator of the normalisation value, and 2^31. The copies let the perspective test
        // change one and see that the other form is unaffected.
        for (uint32_t base : {0x800D6CB0u, 0x800D6CD0u}) {
            kit::wf64(base, 3.14159265358979323846 / 180.0);
            kit::wf64(base + 8, 2.0);
            kit::wf64(base + 16, 131072.0);
            kit::wf64(base + 24, 2147483648.0);
        }
    }
    // Inside the tests these members hide the C library functions of the same name, so a plain
    // sinf or cosf runs the game's routine. The host's versions are reached through std::.
    static float sinf(float x) { return kit::call(game::sinf, x).f0; }
    static float cosf(float x) { return kit::call(game::cosf, x).f0; }
    static float mf(uint32_t m, int r, int c) { return kit::rf32(m + 16 * r + 4 * c); }
    // Compares bit patterns, so 0.0 and -0.0 count as different and a wanted matrix must have the
    // right sign on its zeros. Tests that accept either zero compare the floats directly instead.
    static void expect_matrix(uint32_t m, const float (&want)[4][4], const char* what) {
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) EXPECT_EQ(bits(mf(m, r, c)), bits(want[r][c])) << what << " [" << r << "][" << c << "]";
    }
};

TEST_F(MathTest, SineAndCosineMatchTheReferenceBitForBit) {
    std::mt19937 rng(5);
    for (int i = 0; i < 200000; i++) {
        // The exponent runs from -14 to 25, so the samples reach all three branches of ref_sin
        // while |x| stays at or below 2^25, where n still fits an int32_t. Neither reference
        // checks its range, so larger arguments must not be passed to them.
        const float x = std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng), static_cast<int>(rng() % 40) - 14);
        ASSERT_EQ(bits(sinf(x)), bits(ref_sin(x))) << x;
        ASSERT_EQ(bits(cosf(x)), bits(ref_cos(x))) << x;
    }
}

// Checks accuracy independently of the references, which share the library's method. Near
// multiples of pi the sine is tiny and so is its ulp, which makes the bound sensitive to errors in
// the reduction by pi.
TEST_F(MathTest, SineAndCosineStayWithinTwoUlpOfLibm) {
    for (float x = -100.0f; x <= 100.0f; x += 0.000731f) {
        ASSERT_LE(ulps(sinf(x), static_cast<float>(std::sin(static_cast<double>(x)))), 2) << x;
        ASSERT_LE(ulps(cosf(x), static_cast<float>(std::cos(static_cast<double>(x)))), 2) << x;
    }
}

TEST_F(MathTest, TrigonometryEdges) {
    // All are below 2^-12 in size, where the sine returns its argument unchanged; comparing bits
    // also checks that -0.0 keeps its sign.
    for (float x : {1e-5f, -1e-5f, -0.0f, 0.0f, 1e-30f}) EXPECT_EQ(bits(sinf(x)), bits(x));
    // The first value is 2^28. From there up, infinity included, both functions are expected to
    // give +0.0, for negative arguments too.
    for (float x : {268435456.0f, -3e30f, INFINITY}) {
        EXPECT_EQ(bits(sinf(x)), 0u);
        EXPECT_EQ(bits(cosf(x)), 0u);
    }
    EXPECT_EQ(bits(sinf(NAN)), bits(kNan));
    EXPECT_EQ(bits(cosf(NAN)), bits(kNan));
    for (float x : {0.3f, 2.0f, 1234.5f, 1e7f}) EXPECT_EQ(bits(cosf(-x)), bits(cosf(x)));
    for (float x : {0.0f, 2.0f, 1e-20f, 3e38f, 0.7f}) EXPECT_EQ(bits(kit::call(game::sqrtf, x).f0), bits(std::sqrt(x)));
    EXPECT_TRUE(std::isnan(kit::call(game::sqrtf, -1.0f).f0));
}

// The fixed-point matrix keeps the integer halves of all sixteen elements in its first 32 bytes
// and the fractions in the last 32, two elements to a word. 1.5 is 0x00018000 and -1.5 is
// 0xFFFE8000, so the first word is 0x0001FFFE and the word 32 bytes on is 0x80008000.
TEST_F(MathTest, FixedPointConversionBothWays) {
    const uint32_t f = kit::alloc(64), l = kit::alloc(64), back = kit::alloc(64);
    const float values[16] = {1.5f, -1.5f, 0.999999f, 0, 0, 1, -0.25f, 100.123f, -32767.5f, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 16; i++) kit::wf32(f + 4 * i, values[i]);
    kit::call(game::guMtxF2L, f, l);
    EXPECT_EQ(kit::r32(l), 0x0001FFFEu);       // integer halves of 1.5 and -1.5
    EXPECT_EQ(kit::r32(l + 32), 0x80008000u);  // their fractions
    EXPECT_EQ(kit::r32(l + 4), 0x00000000u);   // 0.999999 truncates to 0.fffef
    EXPECT_EQ(kit::r32(l + 36) >> 16, static_cast<uint32_t>(0.999999f * 65536.0f) & 0xFFFF);
    // The way back is exact, so the only loss is the truncation towards zero in guMtxF2L: 0.999999
    // scales to 65535.93 and returns as 65535/65536.
    kit::call(game::guMtxL2F, back, l);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(kit::rf32(back + 4 * i), std::trunc(values[i] * 65536.0f) / 65536.0f) << i;
    kit::call(game::guMtxIdent, l);
    // Only the integer halves of the four ones are set. Even columns lie in the upper half of a
    // word and odd columns in the lower, hence 0x00010000 and 1 by turns; the elements not listed
    // are the zero fractions.
    const uint32_t ident[16] = {0x00010000, 0, 1, 0, 0, 0x00010000, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_EQ(kit::r32(l + 4 * i), ident[i]) << i;
}

TEST_F(MathTest, FixedPointConversionOfValuesOutsideTheRange) {
    // 32768.0 and above (and NaN, infinities) leave the 32-bit range once scaled: both halves
    // come from the indefinite value 0x80000000. -32768.0 scales to -2^31 itself, in range.
    const float values[16] = {32768.0f, -32768.0f, NAN,        INFINITY, -INFINITY, 1e9f,     -32768.5f, 0.25f,
                              -0.25f,   32767.99f, -32767.99f, 1e-9f,    -1e-9f,    123.456f, -0.0f,     7.0f};
    const uint32_t f = kit::alloc(64), l = kit::alloc(64);
    for (int i = 0; i < 16; i++) kit::wf32(f + 4 * i, values[i]);
    kit::call(game::guMtxF2L, f, l);
    auto fixed = [&](int i) {
        const float scaled = values[i] * 65536.0f;
        // The range is tested before the cast because converting an out-of-range float to int32_t
        // is undefined in C++. A NaN fails both comparisons and so also takes the 0x80000000
        // branch.
        return scaled >= -2147483648.0f && scaled < 2147483648.0f ? static_cast<uint32_t>(static_cast<int32_t>(scaled))
                                                                 : 0x80000000u;
    };
    for (int r = 0; r < 4; r++)
        for (int j = 0; j < 2; j++) {
            // Each word pairs two neighbouring columns. For r = 1, j = 1 the values are -32768.5,
            // out of range and so 0x80000000, and 0.25, which is 0x00004000: the integer word is
            // 0x80000000 and the fraction word 0x00004000.
            const uint32_t e1 = fixed(4 * r + 2 * j), e2 = fixed(4 * r + 2 * j + 1);
            EXPECT_EQ(kit::r32(l + 8 * r + 4 * j), (e1 & 0xFFFF0000u) | (e2 >> 16)) << r << "," << j;
            EXPECT_EQ(kit::r32(l + 32 + 8 * r + 4 * j), (e1 << 16) | (e2 & 0xFFFFu)) << r << "," << j;
        }
    EXPECT_EQ(kit::r32(l), 0x80008000u);       // 32768 and -32768: both 0x80000000 in whole
    EXPECT_EQ(kit::r32(l + 32), 0x00000000u);  // and no fraction
}

TEST_F(MathTest, ProductAndTransformInTheLibrarysOrder) {
    const uint32_t a = kit::alloc(64), b = kit::alloc(64), r = kit::alloc(64);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    float fa[4][4], fb[4][4], want[4][4];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            kit::wf32(a + 16 * i + 4 * j, fa[i][j] = d(rng));
            kit::wf32(b + 16 * i + 4 * j, fb[i][j] = d(rng));
        }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            want[i][j] = (((0.0f + fa[i][0] * fb[0][j]) + fa[i][1] * fb[1][j]) + fa[i][2] * fb[2][j]) + fa[i][3] * fb[3][j];
    kit::call(game::guMtxCatF, a, b, r);
    expect_matrix(r, want, "product");
    // The destination is also the left factor here: the product must still come from the old
    // elements of a, not from ones already overwritten.
    kit::call(game::guMtxCatF, a, b, a);
    expect_matrix(a, want, "product into a");

    const uint32_t out = kit::alloc(12);
    // The point is a row vector with an implied fourth component of 1, so row 3 of the matrix is
    // added last as the translation. Three components come out, and no division by a fourth takes
    // place.
    kit::call(game::guMtxXFMF, b, 1.5f, -2.0f, 0.25f, out, out + 4, out + 8);
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(kit::rf32(out + 4 * c), ((1.5f * fb[0][c] + -2.0f * fb[1][c]) + 0.25f * fb[2][c]) + fb[3][c]);
}

TEST_F(MathTest, RotationAlignmentScaleAndTranslation) {
    const uint32_t m = kit::alloc(64), l = kit::alloc(64), l2 = kit::alloc(64);
    const float id[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    kit::call(game::guRotateRPYF, m, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(mf(m, i, j), id[i][j]);  // -sin(0) is -0

    // Read back from the planted float, so that the degrees are converted with the same rounding
    // as in the library.
    const float dtor = kit::rf32(0x800E4E30);
    const float r = 30.0f * dtor, p = -12.5f * dtor, h = 200.0f * dtor;
    // The library's own sine and cosine feed the wanted matrix, so a mismatch points to the matrix
    // arithmetic and not to the trigonometry.
    const float sr = sinf(r), cr = cosf(r), sp = sinf(p), cp = cosf(p), sh = sinf(h), ch = cosf(h);
    const float rpy[4][4] = {{cp * ch, cp * sh, -sp, 0},
                             {ch * (sp * sr) - sh * cr, (sp * sr) * sh + ch * cr, cp * sr, 0},
                             {(cr * sp) * ch + sh * sr, sh * (cr * sp) - sr * ch, cp * cr, 0},
                             {0, 0, 0, 1}};
    kit::call(game::guRotateRPYF, m, 30.0f, -12.5f, 200.0f);
    expect_matrix(m, rpy, "rotation");
    kit::call(game::guRotateRPY, l, 30.0f, -12.5f, 200.0f);
    kit::call(game::guMtxF2L, m, l2);
    // The fixed-point form must equal the float form passed through guMtxF2L, byte for byte; the
    // alignment, look-at and perspective checks repeat this pattern.
    EXPECT_EQ(kit::read_bytes(l, 64), kit::read_bytes(l2, 64));

    // With x and z both zero the horizontal length hh used further down would be 0 and its
    // reciprocal infinite. The library is expected to give the identity instead, whichever way y
    // points and whatever the angle.
    for (float y : {1.0f, -3.0f}) {
        kit::call(game::guAlignF, m, 45.0f, 0.0f, y, 0.0f);
        expect_matrix(m, id, "alignment to the y axis");
    }
    // A zero axis has no length to divide by, so the normalisation yields NaN and the upper 3x3
    // part is NaN throughout, while the last row and column keep their constants.
    kit::call(game::guAlignF, m, 45.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_TRUE(std::isnan(mf(m, i, j)));
    EXPECT_EQ(mf(m, 3, 3), 1.0f);
    EXPECT_EQ(mf(m, 0, 3), 0.0f);

    // An axis (1, 2, 2) normalises to (1/3, 2/3, 2/3) through the library's own steps.
    const float len = std::sqrt((1.0f * 1.0f + 2.0f * 2.0f) + 2.0f * 2.0f), inv = 1.0f / len;
    const float x = 1.0f * inv, y = 2.0f * inv, z = 2.0f * inv;
    const float a = 60.0f * kit::rf32(0x800E4BA0), s = sinf(a), c = cosf(a);
    // hh is the length of the axis projected on the xz plane and i its reciprocal; for (1/3, 2/3,
    // 2/3) they are about 0.745 and 1.342.
    const float hh = std::sqrt(z * z + x * x), i = 1.0f / hh;
    const float align[4][4] = {{((-z) * c - x * (y * s)) * i, s * hh, (c * x - (y * s) * z) * i, 0},
                               {(s * z - (c * y) * x) * i, hh * c, ((-s) * x - (c * y) * z) * i, 0},
                               {-x, -y, -z, 0},
                               {0, 0, 0, 1}};
    kit::call(game::guAlignF, m, 60.0f, 1.0f, 2.0f, 2.0f);
    expect_matrix(m, align, "alignment");
    kit::call(game::guAlign, l, 60.0f, 1.0f, 2.0f, 2.0f);
    kit::call(game::guMtxF2L, m, l2);
    EXPECT_EQ(kit::read_bytes(l, 64), kit::read_bytes(l2, 64));

    const float scale[4][4] = {{2, 0, 0, 0}, {0, -3, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}};
    kit::call(game::guScaleF, m, 2.0f, -3.0f, 0.5f);
    expect_matrix(m, scale, "scale");
    const float move[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {7, -8, 9.5f, 1}};
    kit::call(game::guTranslateF, m, 7.0f, -8.0f, 9.5f);
    expect_matrix(m, move, "translation");
    kit::call(game::guTranslate, l, 7.0f, -8.0f, 9.5f);
    EXPECT_EQ(kit::r32(l + 24), 0x0007FFF8u);  // row 3: 7 | -8 (integer halves)
    EXPECT_EQ(kit::r32(l + 56), 0x00000000u);
    EXPECT_EQ(kit::r32(l + 28), 0x00090001u);
    EXPECT_EQ(kit::r32(l + 60), 0x80000000u);
}

TEST_F(MathTest, ReflectionLookAt) {
    const uint32_t m = kit::alloc(64), look = kit::alloc(32);
    // The filler shows which bytes of the two 16-byte records are written: in each, the first
    // eleven change and the last five must still hold 0xAA.
    for (uint32_t i = 0; i < 32; i++) kit::w8(look + i, 0xAA);
    // Eye on the z axis looking at the origin, y up: right = (-1, 0, 0), up = (0, 1, 0).
    kit::call(game::guLookAtReflectF, m, look, 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    // Directions are stored as signed bytes scaled by 128: -1 becomes -128, which is 0x80, while
    // +1 would be 128 and is held at 127. The first record has the right vector at bytes 8 to 10,
    // the second the up vector at bytes 24 to 26.
    const uint8_t want[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
                              0, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 127, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    const auto got = kit::read_bytes(look, 32);
    for (int i = 0; i < 32; i++) EXPECT_EQ(got[i], want[i]) << i;
    const float mat[4][4] = {{-1, 0, -0.0f, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {-0.0f, -0.0f, 5, 1}};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_EQ(mf(m, r, c), mat[r][c]) << r << c;

    // A general view, bit for bit against the same steps.
    const float ex = 3, ey = 4, ez = -2, ax = -1, ay = 0.5f, az = 6, ux = 0.2f, uy = 1, uz = 0.1f;
    // The steps are the normalised view direction, then right = up x look, then a new up = look x
    // right. The second cross product is needed because the given up vector need not be
    // perpendicular to the view. The three axes become columns, and row 3 holds the negated dot
    // products with the eye.
    float lx = ax - ex, ly = ay - ey, lz = az - ez;
    float n = static_cast<float>(1.0 / std::sqrt((lx * lx + ly * ly) + lz * lz));
    lx *= n, ly *= n, lz *= n;
    float rx = uy * lz - uz * ly, ry = uz * lx - ux * lz, rz = ux * ly - uy * lx;
    n = static_cast<float>(1.0 / std::sqrt((rx * rx + ry * ry) + rz * rz));
    rx *= n, ry *= n, rz *= n;
    float vx = ly * rz - lz * ry, vy = lz * rx - lx * rz, vz = lx * ry - ly * rx;
    n = static_cast<float>(1.0 / std::sqrt((vx * vx + vy * vy) + vz * vz));
    vx *= n, vy *= n, vz *= n;
    const float view[4][4] = {{rx, vx, lx, 0},
                              {ry, vy, ly, 0},
                              {rz, vz, lz, 0},
                              {-((ex * rx + ey * ry) + ez * rz), -((ex * vx + ey * vy) + ez * vz),
                               -((ex * lx + ey * ly) + ez * lz), 1}};
    kit::call(game::guLookAtReflectF, m, look, ex, ey, ez, ax, ay, az, ux, uy, uz);
    expect_matrix(m, view, "look-at");
    const uint32_t l = kit::alloc(64), l2 = kit::alloc(64);
    kit::call(game::guLookAtReflect, l, look, ex, ey, ez, ax, ay, az, ux, uy, uz);
    kit::call(game::guMtxF2L, m, l2);
    EXPECT_EQ(kit::read_bytes(l, 64), kit::read_bytes(l2, 64));
}

TEST_F(MathTest, PerspectiveAndItsNormalisation) {
    const uint32_t m = kit::alloc(64), norm = kit::alloc(8);
    const float fovy = 45.0f, aspect = 4.0f / 3.0f, near = 10.0f, far = 5000.0f, scale = 1.0f;
    kit::call(game::guPerspectiveF, m, norm, fovy, aspect, near, far, scale);
    const float angle = static_cast<float>(fovy * (3.14159265358979323846 / 180.0));
    // The cotangent of half the field of view, about 2.414 for 45 degrees, again through the
    // library's own functions.
    const float cot = cosf(angle * 0.5f) / sinf(angle * 0.5f);
    const float want[4][4] = {{cot / aspect, 0, 0, 0},
                              {0, cot, 0, 0},
                              {0, 0, (near + far) / (near - far), -1},
                              {0, 0, (near * 2.0f * far) / (near - far), 0}};
    expect_matrix(m, want, "perspective");
    // The normalisation value is 131072 / (near + far), truncated: 131072 / 5010 is 26.16, stored
    // as 26.
    EXPECT_EQ(kit::r16(norm), static_cast<uint16_t>(131072.0 / 5010.0));
    // near + far is 2 here and in the next call. At that limit the quotient would be 65536, which
    // does not fit in 16 bits, so 0xFFFF is stored.
    kit::call(game::guPerspectiveF, m, norm, fovy, aspect, 0.5f, 1.5f, scale);
    EXPECT_EQ(kit::r16(norm), 0xFFFF);
    kit::call(game::guPerspectiveF, m, norm, fovy, aspect, 1.0f, 1.0f, scale);
    EXPECT_EQ(kit::r16(norm), 0xFFFF);
    // A quotient whose low 16 bits are 0 is stored as 1.
    kit::wf64(0x800D6CC0, 262144.0);
    kit::call(game::guPerspectiveF, m, norm, fovy, aspect, 1.0f, 3.0f, scale);
    EXPECT_EQ(kit::r16(norm), 1);
    // The fixed-point form: the same matrix through guMtxF2L, its own constants.
    const uint32_t l = kit::alloc(64), l2 = kit::alloc(64), norm2 = kit::alloc(8);
    kit::call(game::guPerspectiveF, m, norm, fovy, aspect, near, far, 2.0f);
    kit::call(game::guMtxF2L, m, l2);
    kit::call(game::guPerspective, l, norm2, fovy, aspect, near, far, 2.0f);
    EXPECT_EQ(kit::read_bytes(l, 64), kit::read_bytes(l2, 64));
    // The numerator planted above is still in place, yet 131072 is expected here, because
    // guPerspective reads the other block of constants.
    EXPECT_EQ(kit::r16(norm2), static_cast<uint16_t>(131072.0 / 5010.0));
    // Scaling touches the sixteen elements and nothing past them.
    const uint32_t tight = kit::alloc(68);
    kit::wf32(tight + 64, 3.0f);
    kit::call(game::guPerspectiveF, tight, norm, fovy, aspect, near, far, 2.0f);
    EXPECT_EQ(kit::rf32(tight + 64), 3.0f) << "the word after the matrix";
    EXPECT_EQ(kit::rf32(tight + 60), 0.0f);
    EXPECT_EQ(kit::rf32(tight + 56), 2.0f * (near * 2.0f * far) / (near - far));
}

}  // namespace
