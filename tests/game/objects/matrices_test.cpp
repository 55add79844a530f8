// The matrix routines against references in their own order of operations, bit for bit,
// with what that order and the argument conventions show: which operand comes first, outputs
// that overlap inputs, sums that start from 0.0, elements left untouched.
#include "game/objects/objects_fixture.h"
#include "memory/memory.h"

namespace {

using namespace objtest;
using V3 = std::array<float, 3>;
using V4 = std::array<float, 4>;

class MatricesTest : public ObjectsTest {};

// The console order on host memory (pointers may alias): out(r, c) = B(r, .) . A(., c),
// column by column, each element stored at once.
void sim_mul(float* out, const float* a, const float* b) {
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            // The sum starts from the first product, not from 0.0f, so three or four -0.0 products
            // stay -0.0. Float addition is not associative, so the left-to-right order also
            // decides the last bits.
            float s = b[4 * r] * a[c];
            for (int k = 1; k < 4; k++) s = s + b[4 * r + k] * a[4 * k + c];
            // Storing inside the loop is what makes overlap visible: with out == a, out(0, 0)
            // replaces a[0], and out(1, 0) then reads the new value. Collecting the result in a
            // temporary would hide this.
            out[4 * r + c] = s;
        }
}
// Multiplies the row vector v by a: n is how many components of v are read, count how many results
// are written. The translation row a[12 + c] is added last, after the products. When out is v, the
// result for column 0 is already in v[0] when column 1 is computed.
void sim_transform(float* out, const float* a, const float* v, int n, bool translate, int count) {
    for (int c = 0; c < count; c++) {
        float s = v[0] * a[c];
        for (int k = 1; k < n; k++) s = s + v[k] * a[4 * k + c];
        if (translate) s = s + a[12 + c];
        out[c] = s;
    }
}

TEST_F(MatricesTest, MulIsTheThirdArgumentTimesTheSecond) {
    // A translation T and a quarter turn R about z: MtxMul(out, T, R) = R.T turns first.
    const Mat4 t{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    // Points are row vectors, so row 0 holds the image of the x axis: (1, 0, 0) becomes (0, 1, 0).
    const Mat4 r{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint32_t pt = floats(t), pr = floats(r), out = floats(Mat4{});
    kit::call(game::MtxMul, out, pt, pr);
    // The translation row stays (5, 6, 7) because R comes first and its row 3 is (0, 0, 0, 1). The
    // opposite order, T.R, would turn it into (-6, 5, 7).
    EXPECT_TRUE(same_bits(get(out), Mat4{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}));
    const uint32_t p = floats(V3{1, 0, 0}), q = floats(V3{});
    kit::call(game::MtxTransformPoint, q, out, p);
    EXPECT_TRUE(same_bits(get<3>(q), V3{5, 7, 7})) << "(1, 0, 0) turned to (0, 1, 0), then moved";

    Inputs in(10);
    const uint32_t pi = floats(identity());
    for (int k = 0; k < 10; k++) {
        const Mat4 a = in.array<16>(), b = in.array<16>();
        Mat4 want{};
        sim_mul(want.data(), a.data(), b.data());
        const uint32_t pa = floats(a), pb = floats(b);
        kit::call(game::MtxMul, out, pa, pb);
        EXPECT_TRUE(same_bits(get(out), want));
        // With an identity operand the extra terms are all zero products, so this pins down both
        // operand slots: the second argument alone comes back here, the third alone in the next
        // call.
        kit::call(game::MtxMul, out, pa, pi);
        EXPECT_TRUE(same_bits(get(out), a));
        kit::call(game::MtxMul, out, pi, pb);
        EXPECT_TRUE(same_bits(get(out), b));
    }
}

// A routine called with its output on A, on B, and one element past B (so that the order in
// which elements are written shows), against its reference on host memory aliased the same way.
template <typename Routine, typename Sim>
void expect_into_inputs(Routine routine, Sim sim, uint32_t seed) {
    Inputs in(seed);
    for (int k = 0; k < 10; k++) {
        const Mat4 a = in.array<16>(), b = in.array<16>();
        Mat4 a_sim = a, b_sim = b;
        sim(a_sim.data(), a_sim.data(), b.data());  // out = A
        sim(b_sim.data(), a.data(), b_sim.data());  // out = B
        const uint32_t pa = floats(a), pb = floats(b);
        // The reference takes its arguments in the routine's order (out, A, B), so the same
        // aliasing is set up on both sides: first out on A, then out on B.
        kit::call(routine, pa, pa, pb);
        EXPECT_TRUE(same_bits(get(pa), a_sim));
        // The call before this overwrote A in place; the second case needs the original A again.
        put(pa, a);
        kit::call(routine, pb, pa, pb);
        EXPECT_TRUE(same_bits(get(pb), b_sim));
        // Twenty floats leave room for B at 0 to 15 and the output at 1 to 16. The last three stay
        // zero, and comparing all twenty also catches a write past the output.
        const uint32_t both = floats(std::array<float, 20>{});
        put(both, b);
        std::array<float, 20> mem{};
        std::copy(b.begin(), b.end(), mem.begin());
        // One float on, the same shift as the 4 bytes in both + 4. Element out(r, c) lands on B's
        // element 4r + c + 1, so out(0, 3) replaces b(1, 0). Column by column, row 1 has by then
        // used the old b(1, 0) for columns 0 to 2; row by row it would see the new one throughout.
        sim(mem.data() + 1, a.data(), mem.data());
        kit::call(routine, both + 4, pa, both);
        EXPECT_TRUE(same_bits(get<20>(both), mem));
    }
}

TEST_F(MatricesTest, MulIntoOneOfItsInputsSeesTheElementsAlreadyWritten) {
    expect_into_inputs(game::MtxMul, sim_mul, 11);
}

TEST_F(MatricesTest, ConcatenationsWithFixedColumnThree) {
    Inputs in(12);
    for (int k = 0; k < 10; k++) {
        const Mat4 a = in.array<16>(), b = in.array<16>();
        const uint32_t pa = floats(a), pb = floats(b);
        // Three products instead of four: column 3 of B takes no part, which is where these
        // routines part from MtxMul.
        auto upper = [&](int r, int c) {
            return (b[4 * r] * a[c] + b[4 * r + 1] * a[4 + c]) + b[4 * r + 2] * a[8 + c];
        };
        Mat4 affine{}, scaled{}, rot{};
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 3; c++) {
                affine[4 * r + c] = scaled[4 * r + c] = rot[4 * r + c] = upper(r, c);
                // Row 3 differs per routine. The affine one adds A's translation as if b[15] were
                // 1. The scaled one first multiplies each product by A's element 3, 7 or 11, then
                // adds the translation. The grouping of the products follows the routine, since
                // regrouping can change the last bit.
                if (r == 3) {
                    affine[12 + c] = upper(3, c) + a[12 + c];
                    scaled[12 + c] = (((b[12] * a[c]) * a[3] + (b[13] * a[4 + c]) * a[7]) + (b[14] * a[8 + c]) * a[11]) +
                                     a[12 + c];
                }
            }
        affine[3] = affine[7] = affine[11] = 0.0f;
        affine[15] = 1.0f;
        // Column 3 of the scaled result is an element by element product of the two column 3
        // entries, not a matrix product.
        scaled[3] = a[3] * b[3], scaled[7] = a[7] * b[7], scaled[11] = a[11] * b[11];
        scaled[15] = 1.0f;
        // The loop above also filled row 3 of rot; this puts the sentinel back wherever
        // MtxConcatRot must not write.
        for (int i : {3, 7, 11, 12, 13, 14, 15}) rot[i] = 42.0f;

        const uint32_t out = floats(Mat4{});
        kit::call(game::MtxConcatAffine, out, pa, pb);
        EXPECT_TRUE(same_bits(get(out), affine));
        kit::call(game::MtxConcatScaled, out, pa, pb);
        EXPECT_TRUE(same_bits(get(out), scaled));
        // A value other than zero tells an element that was left alone from one that was written
        // as 0.
        Mat4 sentinel;
        sentinel.fill(42.0f);
        put(out, sentinel);
        kit::call(game::MtxConcatRot, out, pa, pb);
        EXPECT_TRUE(same_bits(get(out), rot)) << "only the upper 3x3 is written";
    }
    // Element 15 is read from game data, with a separate word for each routine. The loop above
    // expects 1.0 there, so the words are changed only after it. Byte offset 60 is element 15.
    kit::wf32(game::mem::concat_affine_w, 3.0f);
    kit::wf32(game::mem::concat_scaled_w, 5.0f);
    const uint32_t out = floats(Mat4{}), pi = floats(identity());
    kit::call(game::MtxConcatAffine, out, pi, pi);
    EXPECT_EQ(kit::rf32(out + 60), 3.0f);
    kit::call(game::MtxConcatScaled, out, pi, pi);
    EXPECT_EQ(kit::rf32(out + 60), 5.0f);
}

// MtxConcatScaled in the console order on host memory (pointers may alias): the upper three
// columns column by column, rows 0 to 3, each element stored at once; then elements 3, 7
// and 11; then element 15.
void sim_concat_scaled(float* out, const float* a, const float* b, float w) {
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 4; r++) {
            float s;
            if (r < 3) {
                s = (b[4 * r] * a[c] + b[4 * r + 1] * a[4 + c]) + b[4 * r + 2] * a[8 + c];
            } else {
                // With out on A, a[c], a[4 + c] and a[8 + c] have already been replaced by rows 0
                // to 2 of this column, while a[3], a[7] and a[11] are still the originals because
                // column 3 is written after this loop. Moving the column 3 step forward would
                // change this row.
                s = (((b[12] * a[c]) * a[3] + (b[13] * a[4 + c]) * a[7]) + (b[14] * a[8 + c]) * a[11]) + a[12 + c];
            }
            out[4 * r + c] = s;
        }
    for (int r = 0; r < 3; r++) out[4 * r + 3] = a[4 * r + 3] * b[4 * r + 3];
    out[15] = w;
}

TEST_F(MatricesTest, ConcatScaledIntoOneOfItsInputsSeesTheElementsAlreadyWritten) {
    // The word in game memory must match the w the lambda passes to the reference. The lambda
    // exists to fit the four-argument reference to the three arguments expect_into_inputs
    // supplies.
    kit::wf32(game::mem::concat_scaled_w, 1.0f);
    expect_into_inputs(
        game::MtxConcatScaled, [](float* out, const float* a, const float* b) { sim_concat_scaled(out, a, b, 1.0f); },
        15);
}

TEST_F(MatricesTest, ThreeByThreeMulIsTheSecondTimesTheThirdSummedFromZero) {
    Inputs in(13);
    for (int k = 0; k < 10; k++) {
        // 3x3 matrices are packed nine floats with a row stride of 3, not the upper part of a 4x4
        // with its stride of 4.
        const Mat3 a = in.array<9>(), b = in.array<9>();
        Mat3 want{};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) {
                float s = 0.0f;
                // Rows of the second argument meet columns of the third, the reverse of the
                // operand order in MtxMul.
                for (int j = 0; j < 3; j++) s = s + a[3 * r + j] * b[3 * j + c];
                want[3 * r + c] = s;
            }
        const uint32_t out = floats(Mat3{});
        kit::call(game::Mtx3Mul, out, floats(a), floats(b));
        EXPECT_TRUE(same_bits(get<9>(out), want));
    }
    // Three products of -0.0: a sum from 0.0 gives +0.0 where one from the first product
    // would stay -0.0.
    const Mat3 a{-1, -1, -1, 0, 0, 0, 0, 0, 0}, b{0, 1, 1, 0, 1, 1, 0, 1, 1};
    const uint32_t out = floats(Mat3{});
    kit::call(game::Mtx3Mul, out, floats(a), floats(b));
    // Compared as a word because -0.0 == 0.0 holds for floats. Row 0 of a times column 0 of b
    // gives -1 * 0 = -0.0 three times, and 0.0 + -0.0 is +0.0, whose bits are all zero.
    EXPECT_EQ(kit::r32(out), 0u);
}

TEST_F(MatricesTest, TransformsOfPointsAndVectors) {
    Inputs in(14);
    for (int k = 0; k < 10; k++) {
        const Mat4 a = in.array<16>();
        const V4 v = in.array<4>();
        const uint32_t pa = floats(a), pv = floats(v);
        struct Case {
            GameFunction f;
            int n, count;
            bool translate;
        };
        const Case cases[] = {{game::MtxTransformPoint, 3, 3, true},
                              {game::MtxTransformVector, 3, 3, false},
                              {game::Mtx4TransformVec4, 4, 4, false}};
        for (const Case& c : cases) {
            // Both the expected vector and the guest output start as v, so for the routines that
            // write three floats the comparison of four shows that the last one is left alone.
            V4 want = v, in_place = v;
            sim_transform(want.data(), a.data(), v.data(), c.n, c.translate, c.count);
            // In place, the new x is used to compute y, and both are used to compute z; a version
            // that loaded the whole vector first would give different results.
            sim_transform(in_place.data(), a.data(), in_place.data(), c.n, c.translate, c.count);
            const uint32_t out = floats(v);
            kit::call(c.f, out, pa, pv);
            EXPECT_TRUE(same_bits(get<4>(out), want)) << c.n;
            // The output buffer doubles as the input vector in the next call, so it has to hold v
            // again.
            put(out, v);
            kit::call(c.f, out, pa, out);
            EXPECT_TRUE(same_bits(get<4>(out), in_place)) << "in place " << c.n;
        }

        // Column-vector product with a 3x3, and the transpose of a 4x4's upper 3x3 times a 3x3.
        const Mat3 m3 = in.array<9>();
        V3 mv{};
        // Row i of the matrix is dotted with v, so the vector stands on the right here, unlike in
        // the 4x4 transforms above. Only the first three floats at pv count.
        for (int i = 0; i < 3; i++) mv[i] = (m3[3 * i] * v[0] + m3[3 * i + 1] * v[1]) + m3[3 * i + 2] * v[2];
        const uint32_t pm3 = floats(m3), out3 = floats(V3{});
        kit::call(game::Mtx3MulVec, out3, pm3, pv);
        EXPECT_TRUE(same_bits(get<3>(out3), mv));
        Mat3 tm{};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                tm[3 * i + j] = (a[i] * m3[j] + a[4 + i] * m3[3 + j]) + a[8 + i] * m3[6 + j];
        const uint32_t out9 = floats(Mat3{});
        kit::call(game::Mtx3FromTransposeMul, out9, pa, pm3);
        EXPECT_TRUE(same_bits(get<9>(out9), tm));
    }
}

// Inverts a matrix whose first three rows are perpendicular: the inverse of that part is its
// transpose with each source row divided by its squared length. A row of length 2 has q = 4 and a
// factor of 0.25, so an entry 2c becomes c / 2. The result's elements 3, 7 and 11 are zero.
Mat4 reference_invert_ortho(const Mat4& s, double numerator, float w) {
    Mat4 d{};
    float inv[3];
    for (int i = 0; i < 3; i++) {
        const float q = (s[4 * i] * s[4 * i] + s[4 * i + 1] * s[4 * i + 1]) + s[4 * i + 2] * s[4 * i + 2];
        // The division is done in double and rounded to float once; the sum q above is already a
        // float.
        inv[i] = static_cast<float>(numerator / q);
    }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) d[4 * j + i] = s[4 * i + j] * inv[i];
    // The new translation is the old one, negated, times the inverted 3x3, so it must follow the
    // loop that fills d. Negating the first product and subtracting the others keeps the routine's
    // rounding.
    for (int i = 0; i < 3; i++) d[12 + i] = (-(s[12] * d[i]) - s[13] * d[4 + i]) - s[14] * d[8 + i];
    d[15] = w;
    return d;
}

TEST_F(MatricesTest, OrthogonalInverse) {
    // A rotation scaled by 2 with a translation; the constants at 1 give the exact inverse.
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    const Mat4 m{2 * c, 2 * s, 0, 0, -2 * s, 2 * c, 0, 0, 0, 0, 2, 0, 3, -4, 5, 1};
    const uint32_t src = floats(m), dst = floats(Mat4{});
    // The source comes first and the destination second, the reverse of MtxMul.
    kit::call(game::MtxInvertOrtho, src, dst);
    const Mat4 inv = get(dst);
    EXPECT_TRUE(same_bits(inv, reference_invert_ortho(m, 1.0, 1.0f)));
    Mat4 product{};
    // By sim_mul's operand order this is m times inv. The entries are rounded floats, so the
    // product is compared with the identity within a tolerance, not by bits.
    sim_mul(product.data(), inv.data(), m.data());
    for (int i = 0; i < 16; i++) EXPECT_NEAR(product[i], identity()[i], 1e-6) << i;
    // Column 3 of the source is not read.
    for (int i : {3, 7, 11, 15}) kit::wf32(src + 4 * i, 9.0f);
    kit::call(game::MtxInvertOrtho, src, dst);
    EXPECT_TRUE(same_bits(get(dst), inv));
    // The numerator and element 15 come from the game's data.
    kit::wf64(game::mem::invert_ortho_numerator, 2.0);
    kit::wf32(game::mem::invert_ortho_w, 7.0f);
    kit::call(game::MtxInvertOrtho, src, dst);
    EXPECT_TRUE(same_bits(get(dst), reference_invert_ortho(m, 2.0, 7.0f)));
    // A zero row divides without a guard.
    const uint32_t zero = floats(Mat4{});
    // The squared length is 0, so the factor is 2.0 / 0, infinity, and 0 times infinity gives NaN.
    kit::call(game::MtxInvertOrtho, zero, dst);
    EXPECT_TRUE(std::isnan(kit::rf32(dst)));
}

// Signed cofactor of a 3x3 with the out-of-range rules: a column outside 0 to 2 gives the (2, 2)
// cofactor whatever the row, and this is tested first; otherwise a row other than 0 or 1 counts as
// row 2.
float cofactor(const Mat3& m, int row, int col) {
    const float* e = m.data();
    if (col < 0 || col > 2) return e[0] * e[4] - e[3] * e[1];
    if (row != 0 && row != 1) row = 2;
    // The signs are folded into the order of the products: entry (0, 1) is e5*e6 - e8*e3, the
    // negated minor, so no separate sign factor is applied.
    const float t[3][3] = {{e[4] * e[8] - e[7] * e[5], e[5] * e[6] - e[8] * e[3], e[3] * e[7] - e[6] * e[4]},
                           {e[7] * e[2] - e[1] * e[8], e[8] * e[0] - e[2] * e[6], e[6] * e[1] - e[0] * e[7]},
                           {e[1] * e[5] - e[4] * e[2], e[2] * e[3] - e[5] * e[0], e[0] * e[4] - e[3] * e[1]}};
    return t[row][col];
}

TEST_F(MatricesTest, CofactorsDeterminantAndInverse) {
    const Mat3 m{2, 3, 5, 7, 11, 13, 17, 19, 23};
    const uint32_t pm = floats(m);
    // The nine valid pairs, then four with an index out of range, negative ones included.
    const int rc[][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2},
                         {5, 1}, {-1, 0}, {0, 7}, {1, -1}};
    for (const auto& p : rc)
        EXPECT_TRUE(same_bits(kit::call(game::Mtx3Cofactor, pm, p[0], p[1]).f0, cofactor(m, p[0], p[1])))
            << p[0] << "," << p[1];
    // Row 5 acts as row 2, giving 35 - 26 = 9. In the next line column 7 falls back to the (2, 2)
    // cofactor, 22 - 21 = 1.
    EXPECT_EQ(kit::call(game::Mtx3Cofactor, pm, 5, 1).f0, 5.0f * 7 - 13.0f * 2);
    EXPECT_EQ(kit::call(game::Mtx3Cofactor, pm, 0, 7).f0, 2.0f * 11 - 7.0f * 3);

    Inputs in(15);
    for (int k = 0; k < 10; k++) {
        const Mat3 a = in.array<9>();
        const float* e = a.data();
        // Six triple products added and subtracted strictly in this order. Expanding along a row
        // through the cofactors is equal on paper but rounds differently.
        const float det = ((((e[0] * e[4] * e[8] - e[0] * e[5] * e[7]) + e[5] * e[1] * e[6]) - e[1] * e[3] * e[8]) +
                           e[3] * e[2] * e[7]) -
                          e[2] * e[4] * e[6];
        const uint32_t pa = floats(a), dst = floats(Mat3{});
        EXPECT_TRUE(same_bits(kit::call(game::Mtx3Determinant, pa).f0, det));
        const float inv = static_cast<float>(1.0 / det);
        Mat3 want{};
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) want[3 * r + c] = cofactor(a, c, r) * inv;
        kit::call(game::Mtx3Invert, pa, dst);
        EXPECT_TRUE(same_bits(get<9>(dst), want));
    }
    // Below the threshold the destination is left exactly as it was.
    const Mat3 singular{1, 2, 3, 2, 4, 6, 1, 1, 1};
    Mat3 sentinel;
    sentinel.fill(-3.5f);
    const uint32_t dst = floats(sentinel);
    kit::call(game::Mtx3Invert, floats(singular), dst);
    EXPECT_TRUE(same_bits(get<9>(dst), sentinel));
    kit::wf64(game::mem::invert3_min_det, 100.0);  // the threshold is the game's
    // The determinant of 2I is 8: invertible, yet under the raised threshold of 100, so dst still
    // holds the sentinel.
    kit::call(game::Mtx3Invert, floats(Mat3{2, 0, 0, 0, 2, 0, 0, 0, 2}), dst);
    EXPECT_TRUE(same_bits(get<9>(dst), sentinel));
}

// A float as the console's 16.16 fixed-point matrix stores it.
void put_fixed(uint32_t m, int i, int32_t value) {
    // Two elements share a word, the even index in the high half. The sixteen integer halves fill
    // the first 32 bytes and the sixteen fractions the next 32: element 5 sits in the low halves
    // of the words at m + 8 and m + 40.
    const uint32_t shift = (i & 1) ? 0 : 16, mask = 0xFFFFu << shift;
    const uint32_t iw = m + 4 * (i / 2), fw = m + 32 + 4 * (i / 2);
    // The mask keeps the neighbouring element in the same word. A negative value splits into a
    // rounded-down integer and a positive fraction: -0x18000 is 0xFFFE8000, stored as -2 and
    // 0x8000, that is -2 + 0.5.
    kit::w32(iw, (kit::r32(iw) & ~mask) | ((static_cast<uint32_t>(value) >> 16) << shift));
    kit::w32(fw, (kit::r32(fw) & ~mask) | ((static_cast<uint32_t>(value) & 0xFFFFu) << shift));
}

TEST_F(MatricesTest, FromFixedPoint) {
    const uint32_t fixed = kit::alloc(64), out = floats(Mat4{});
    for (int i = 0; i < 16; i++) put_fixed(fixed, i, i % 5 == 0 ? 0x10000 : 0);
    // Half the natural scale of 1/65536, so that 1.0 in fixed point must come out as 0.5; this
    // shows that the factor is read from game data.
    kit::wf32(game::mem::fixed_to_float, 0.5f / 65536.0f);
    kit::call(game::MtxFromFixed, out, fixed);
    Mat4 want{};
    for (int i = 0; i < 16; i += 5) want[i] = 0.5f;
    EXPECT_TRUE(same_bits(get(out), want));
    // Elements in both halves of a word, negative values and fractions.
    put_fixed(fixed, 0, -0x18000);  // -1.5
    put_fixed(fixed, 1, 0x00024000);  // 2.25
    kit::call(game::MtxFromFixed, out, fixed);
    EXPECT_EQ(kit::rf32(out), -0.75f);
    EXPECT_EQ(kit::rf32(out + 4), 1.125f);
}

// Builds the rotation from the quaternion (axis * sin h, cos h) with h = angle * half. The matrix
// is taken by value and nine elements are replaced, so the caller's contents show through in the
// rest. The axis is used as given, without normalising.
Mat4 reference_axis_angle(Mat4 out, V3 axis, float angle, float half) {
    const float h = angle * half, w = std::cos(h), s = std::sin(h);
    const float x = axis[0] * s, y = axis[1] * s, z = axis[2] * s;
    // Doubling and multiplying in double leaves a single rounding, at the conversion to float.
    auto twice = [](float a, float b) { return static_cast<float>(static_cast<double>(a) * 2.0 * b); };
    const float xw = twice(x, w), yw = twice(y, w), zw = twice(z, w), xy = twice(x, y), yz = twice(y, z),
                zx = twice(z, x);
    // The diagonal uses all four squares instead of assuming a unit quaternion. With a zero axis
    // each entry is therefore w * w, not 1.
    out[0] = ((x * x + w * w) - y * y) - z * z;
    out[5] = ((w * w - x * x) + y * y) - z * z;
    out[10] = ((w * w - x * x) - y * y) + z * z;
    out[1] = xy + zw, out[4] = xy - zw, out[2] = zx - yw, out[8] = yw + zx, out[6] = xw + yz, out[9] = yz - xw;
    return out;
}

TEST_F(MatricesTest, RotationsFromAnAxis) {
    Mat4 sentinel;
    sentinel.fill(42.0f);
    const V3 axis{0.6f, 0.0f, 0.8f};
    const uint32_t out = floats(sentinel), pax = floats(axis);
    kit::call(game::MtxRotateAxisAngle, out, pax, 1.25f);
    EXPECT_TRUE(same_bits(get(out), reference_axis_angle(sentinel, axis, 1.25f, 0.5f)))
        << "the nine rotation elements only";

    // (0, 0, 0): the axis stays zero and the floor constant is the angle: cos^2 h times I.
    put(out, sentinel);
    const uint32_t zero = floats(V3{0, 0, 0});
    kit::call(game::MtxFromRotationVector, out, zero);
    // With h = 0.0005, w * w is about 1 - 2.5e-7, so the result is close to the identity but not
    // equal to it in bits.
    const float w = std::cos(0.001f * 0.5f);
    EXPECT_TRUE(same_bits(get(out), Mat4{w * w, 0, 0, 0, 0, w * w, 0, 0, 0, 0, w * w, 0, 0, 0, 0, 1}));
    // A quarter turn about z, the caller's vector unchanged.
    const uint32_t v = floats(V3{0, 0, kPi / 2});
    kit::call(game::MtxFromRotationVector, out, v);
    EXPECT_TRUE(same_bits(get<3>(v), V3{0, 0, kPi / 2}));
    const Mat4 quarter{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Mat4 got = get(out);
    // The vector's length is the angle and its direction the axis. The sine and cosine of a
    // rounded pi / 4 do not give exact 0 and 1, hence the tolerance.
    for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], quarter[i], 1e-6) << i;
}

TEST_F(MatricesTest, RotationsFromThreeAngles) {
    const float deg = kPi / 180.0f;
    const float a = 30, b = -50, c = 115;
    const float c1 = std::cos(a * deg), c2 = std::cos(b * deg), c3 = std::cos(c * deg);
    const float s1 = std::sin(a * deg), s2 = std::sin(b * deg), s3 = std::sin(c * deg);
    Mat4 want;
    want.fill(42.0f);
    // For row vectors this is a turn about z by c, then about x by b, then about y by a, with the
    // angles in degrees. The mixed signs, such as -30 against 50, would expose a swapped angle or
    // sign.
    const float upper[9] = {c1 * c3 + s1 * s2 * s3, s3 * c2, -s1 * c3 + c1 * s2 * s3,
                            -c1 * s3 + c3 * s1 * s2, c3 * c2, s1 * s3 + c1 * s2 * c3,
                            s1 * c2, -s2, c1 * c2};
    // Maps the packed index to the 4x4 layout: i = 5 goes to row 1, column 2, element 6. The other
    // seven elements keep 42, as MtxFromEulerAngles does not write them.
    for (int i = 0; i < 9; i++) want[4 * (i / 3) + i % 3] = upper[i];
    Mat4 sentinel;
    sentinel.fill(42.0f);
    const uint32_t out = floats(sentinel);
    kit::call(game::MtxFromEulerAngles, out, a, b, c);
    EXPECT_TRUE(same_bits(get(out), want));
    // The full variant has the same upper 3x3 but also writes column 3 and row 3 as in the
    // identity.
    for (int i : {3, 7, 11, 12, 13, 14}) want[i] = 0.0f;
    want[15] = 1.0f;
    put(out, sentinel);
    kit::call(game::MtxFromEulerAnglesFull, out, a, b, c);
    EXPECT_TRUE(same_bits(get(out), want));
}

TEST_F(MatricesTest, RowScalingAndNormalisation) {
    Inputs in(16);
    const Mat4 m = in.array<16>();
    const uint32_t pm = floats(m);
    // Scales in place the first three elements of rows 0 to 2; column 3 and the translation row
    // must come back unchanged.
    kit::call(game::MtxScaleRows, pm, 2.0f, -3.0f, 0.5f);
    Mat4 want = m;
    const float k[3] = {2.0f, -3.0f, 0.5f};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) want[4 * r + c] = m[4 * r + c] * k[r];
    EXPECT_TRUE(same_bits(get(pm), want));

    put(pm, m);
    kit::call(game::MtxNormalizeRows, pm);
    want = m;
    for (int r = 0; r < 3; r++) {
        const float* e = &m[4 * r];
        // The square root is taken in float, the reciprocal in double, then rounded to float
        // before it multiplies the row.
        const float f = static_cast<float>(1.0 / std::sqrt((e[0] * e[0] + e[1] * e[1]) + e[2] * e[2]));
        for (int c = 0; c < 3; c++) want[4 * r + c] = e[c] * f;
    }
    EXPECT_TRUE(same_bits(get(pm), want));
    // A zero row: 0 times an infinite factor.
    Mat4 z = identity();
    z[4] = z[5] = z[6] = 0.0f;
    put(pm, z);
    kit::call(game::MtxNormalizeRows, pm);
    // Byte 16 is element 4, the start of the zero row. Row 0 is normalised by its own factor and
    // stays at 1.
    EXPECT_TRUE(std::isnan(kit::rf32(pm + 16)));
    EXPECT_EQ(kit::rf32(pm), 1.0f);
}

TEST_F(MatricesTest, ProjectionOntoAPlaneFromAPoint) {
    const V3 n{0, 1, 0}, p{0, 2, 0}, q{1, 10, -1};
    const uint32_t out = floats(Mat4{});
    kit::call(game::MtxProjectOntoPlane, out, floats(n), floats(p), floats(q));
    // With n the plane's normal, p a point on it and q the centre of projection, d1 = (p - q).n =
    // -8 and d2 = q.n = 10. Their sum is p.n = 2, the plane's height along n.
    const float d1 = ((p[0] - q[0]) * n[0] + (p[1] - q[1]) * n[1]) + (p[2] - q[2]) * n[2];
    const float d2 = (q[0] * n[0] + q[1] * n[1]) + q[2] * n[2];
    Mat4 want{};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) want[4 * i + j] = -q[j] * n[i];
        want[4 * i + 3] = -n[i];
        want[12 + i] = (d1 + d2) * q[i];
    }
    want[15] = d2;
    // The diagonal subtracts d1 from the product itself.
    for (int i = 0; i < 3; i++) want[5 * i] = -q[i] * n[i] - d1;
    EXPECT_TRUE(same_bits(get(out), want));
    // (3, 5, 4) seen from q lands on the plane y = 2, on the line through q.
    const Mat4 m = get(out);
    const float pt[4] = {3, 5, 4, 1};
    float h[4];
    // The result is homogeneous and must be divided by h[3]. For this point h[3] = 10 - 5 = 5 and
    // h[1] = 5 * -2 + 20 = 10, which gives y = 2.
    for (int c = 0; c < 4; c++) h[c] = pt[0] * m[c] + pt[1] * m[4 + c] + pt[2] * m[8 + c] + pt[3] * m[12 + c];
    EXPECT_NEAR(h[1] / h[3], 2.0f, 1e-5);
    // The line drops 5 from q to the point and needs 8 to reach the plane, so t = 1.6 and x = 1 +
    // 1.6 * 2 = 4.2.
    const float t = (10.0f - 2.0f) / (10.0f - 5.0f);  // along q -> point
    EXPECT_NEAR(h[0] / h[3], 1 + t * (3 - 1), 1e-5);
    EXPECT_NEAR(h[2] / h[3], -1 + t * (4 + 1), 1e-5);
}

TEST_F(MatricesTest, ScalingAlongThreeAxes) {
    // Orthonormal axes along x, y, z: m's upper 3x3 scaled column by column.
    const uint32_t m = floats(identity());
    // Markers in elements 3 and 12, outside the upper 3x3, to show that the routine leaves column
    // 3 and row 3 alone.
    kit::w32(m + 12, bits(9.0f));
    kit::w32(m + 48, bits(8.0f));
    const uint32_t s = floats(V3{2, 3, 4});
    const uint32_t e0 = floats(V3{1, 0, 0}), e1 = floats(V3{0, 1, 0}), e2 = floats(V3{0, 0, 1});
    kit::call(game::MtxScaleAlongAxes, m, s, e0, e1, e2);
    EXPECT_TRUE(same_bits(get(m), Mat4{2, 0, 0, 9, 0, 3, 0, 0, 0, 0, 4, 0, 8, 0, 0, 1}));

    Inputs in(17);
    const Mat4 a = in.array<16>();
    const V3 sv = in.array<3>(), x = in.array<3>(), y = in.array<3>(), z = in.array<3>();
    const V3* axes[3] = {&x, &y, &z};
    float r[3][3];
    for (int j = 0; j < 3; j++)
        for (int k = 0; k < 3; k++) {
            float sum = 0.0f;
            // Sums over the axes the scale times the axis's outer product with itself. For the
            // unit axes above this is diag(2, 3, 4). The axes here are arbitrary, so the test
            // fixes the arithmetic and not just the geometric case.
            for (int i = 0; i < 3; i++) sum = sum + (*axes[i])[j] * (sv[i] * (*axes[i])[k]);
            r[j][k] = sum;
        }
    Mat4 want = a;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) want[4 * i + j] = (a[4 * i] * r[j][0] + a[4 * i + 1] * r[j][1]) + a[4 * i + 2] * r[j][2];
    const uint32_t pa = floats(a);
    kit::call(game::MtxScaleAlongAxes, pa, floats(sv), floats(x), floats(y), floats(z));
    EXPECT_TRUE(same_bits(get(pa), want));
}

TEST_F(MatricesTest, UpVectorRebuildsTheAxes) {
    Inputs in(18);
    const Mat4 m = in.array<16>();
    const V3 up{0.0f, 2.0f, 0.5f};  // kept as given, not normalised
    auto cross = [](V3 a, V3 b) {
        V3 o{};
        o[0] = a[1] * b[2] - a[2] * b[1];
        o[1] = a[2] * b[0] - a[0] * b[2];
        o[2] = a[0] * b[1] - a[1] * b[0];
        return o;
    };
    // The new x axis is up cross the old row 2; the old rows 0 and 1 are not used.
    V3 x = cross(up, V3{m[8], m[9], m[10]});
    // The y square is added before the x square; the order matters for a comparison by bits.
    const float len = std::sqrt((x[1] * x[1] + x[0] * x[0]) + x[2] * x[2]);
    for (float& f : x) f = f / len;
    // The new z axis is not normalised. Since x has unit length and is perpendicular to up, z gets
    // the length of up, here about 2.06.
    const V3 zz = cross(x, up);
    Mat4 want = m;
    for (int c = 0; c < 3; c++) want[c] = x[c], want[4 + c] = up[c], want[8 + c] = zz[c];
    const uint32_t pm = floats(m);
    kit::call(game::MtxSetUpVector, pm, floats(up));
    EXPECT_TRUE(same_bits(get(pm), want));
}

TEST_F(MatricesTest, CubicTermsLayout) {
    Mat4 sentinel;
    sentinel.fill(42.0f);
    const uint32_t out = floats(sentinel);
    kit::w32(game::mem::cubic_element3, 0xDEADBEEFu);
    kit::call(game::MtxFromCubicTerms, out, 3.0f);
    const Mat4 got = get(out);
    EXPECT_EQ(bits(got[3]), 0xDEADBEEFu) << "a word copied unchanged";
    Mat4 want{};
    want[3] = got[3];
    // With t = 3 the entries are t^3, t^2 and t in row 1, then -2t^3 = -54 twice and 2t^2 = 18.
    // The zeros elsewhere in want show that the whole matrix is written, as no 42 may remain.
    want[4] = 27, want[5] = 9, want[6] = 3, want[8] = -54, want[12] = -54, want[9] = 18;
    EXPECT_TRUE(same_bits(got, want));
}

TEST_F(MatricesTest, FloatToByte) {
    struct Case {
        float x;
        uint32_t byte;
    };
    // In range, the results are x * 256 with the fraction dropped: 0.999 gives 255.7 and so 255,
    // and 1/512 gives 0.5 and so 0. At 1.0 the product would be 256, which does not fit a byte,
    // and 255 is expected.
    const Case cases[] = {
        {-1.0f, 0},   {-0.0f, 0},   {0.0f, 0},      {1.0f, 255},     {1.5f, 255},  // clamped to 1.0
        {0.5f, 128},  {0.75f, 192}, {0.999f, 255},  {1.0f / 256, 1}, {1.0f / 512, 0},
        {0.25f, 64},  {kNaN, 255},  {-kNaN, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(kit::call(game::FloatToByte, c.x).u32(), c.byte) << c.x;
    kit::wf32(game::mem::float_byte_clamp, 0.5f);  // what stands in for values over the threshold
    // 3.0 is replaced by the stored 0.5, and 0.5 * 256 = 128.
    EXPECT_EQ(kit::call(game::FloatToByte, 3.0f).u32(), 128u);
    EXPECT_EQ(kit::call(game::FloatToByte, 1.0f).u32(), 255u) << "not over the threshold";
}

TEST_F(MatricesTest, EmptyRoutinesChangeNothing) {
    kit::load_game_functions();
    recomp_context& ctx = kit::last_context();
    // These two are called by their guest address, not through a game:: name. Besides the matrix,
    // the first argument register must still hold m after the call.
    for (uint32_t address : {0x800A2F04u, 0x800A2F0Cu}) {
        const uint32_t m = floats(identity());
        kit::call(address, m, 1, 2, 3);
        EXPECT_TRUE(same_bits(get(m), identity()));
        EXPECT_EQ(static_cast<uint32_t>(ctx.gpr[reg::a0]), m);
    }
}

}  // namespace
