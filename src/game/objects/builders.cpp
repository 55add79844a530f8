// Matrix builders and modifiers: inverses, cofactors, rotations from an axis and angle, from
// a rotation vector and from three angles, row scaling and normalisation, the planar
// projection, scaling along three axes, the up-vector rebuild, the cubic-terms matrix, the
// fixed-point conversion and FloatToByte. Results are stored as they are made.
#include <cmath>

#include "objects/local.h"
#include "objects/objects.h"
#include "memory/memory.h"

namespace game {

using namespace objects;

namespace {

// Elements 12, 13, 14, 3, 7 and 11 cleared and element 15 from the game's data.
void finish_affine(uint8_t* rdram, uint32_t out, uint32_t w_address) {
    // Only the last row and last column are written, so the upper 3x3 that a caller built before
    // this call stays as it was.
    for (int c = 0; c < 3; c++) st(rdram, el4(out, 3, c), 0.0f);
    for (int r = 0; r < 3; r++) st(rdram, el4(out, r, 3), 0.0f);
    st(rdram, el4(out, 3, 3), ld(rdram, w_address));
}

// A single-precision value widened, doubled and multiplied in double precision, rounded once.
float twice(float a, float b) { return static_cast<float>(static_cast<double>(a) * 2.0 * static_cast<double>(b)); }

}  // namespace

// Inverts a matrix whose first three rows are perpendicular to each other but may be scaled: the
// 3x3 is transposed and each source row is weighted by the reciprocal of its squared length. With
// a numerator of 1, a row (2, 0, 0) has q = 4 and a factor of 0.25, which leaves 0.5. No row may
// be zero. src and dst must be different matrices, because dst(0, 1) is written before src(0, 1)
// is read.
GAME_FUNC(MtxInvertOrtho) {
    const uint32_t src = abi::arg(rdram, ctx, 0), dst = abi::arg(rdram, ctx, 1);
    const double numerator = ld64(rdram, mem::invert_ortho_numerator);
    float inv[3];
    for (int i = 0; i < 3; i++) {
        const float x = e4(rdram, src, i, 0), y = e4(rdram, src, i, 1), z = e4(rdram, src, i, 2);
        const float q = (x * x + y * y) + z * z;
        inv[i] = static_cast<float>(numerator / static_cast<double>(q));
    }
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) st(rdram, el4(dst, j, i), e4(rdram, src, i, j) * inv[i]);
    // The new translation is the old one, negated, carried through the inverse 3x3. It reads dst,
    // so the loop above must have finished. With an old translation of (10, 0, 0) and dst(0, 0) =
    // 0.5, the first element becomes -5.
    for (int i = 0; i < 3; i++) {
        const float t = (flip_sign(e4(rdram, src, 3, 0) * e4(rdram, dst, 0, i)) -
                         e4(rdram, src, 3, 1) * e4(rdram, dst, 1, i)) -
                        e4(rdram, src, 3, 2) * e4(rdram, dst, 2, i);
        st(rdram, el4(dst, 3, i), t);
    }
    for (int r = 0; r < 3; r++) st(rdram, el4(dst, r, 3), 0.0f);
    st(rdram, el4(dst, 3, 3), ld(rdram, mem::invert_ortho_w));
}

// The matrix is nine packed floats, row by row, and the checkerboard sign is built into the order
// of each difference: (0, 1) is e5 * e6 - e8 * e3, the negated minor. Callers therefore add no
// sign of their own. A row other than 0 and 1 counts as row 2.
GAME_FUNC(Mtx3Cofactor) {
    const uint32_t m = abi::arg(rdram, ctx, 0);
    const int32_t row = static_cast<int32_t>(abi::arg(rdram, ctx, 1)), col = static_cast<int32_t>(abi::arg(rdram, ctx, 2));
    auto e = [&](int i) { return ld(rdram, m + 4u * i); };
    float r;
    if (col != 0 && col != 1 && col != 2) {
        r = e(0) * e(4) - e(3) * e(1);  // any other column: the (2, 2) entry, whatever the row
    } else if (row == 0) {
        r = col == 0 ? e(4) * e(8) - e(7) * e(5) : col == 1 ? e(5) * e(6) - e(8) * e(3) : e(3) * e(7) - e(6) * e(4);
    } else if (row == 1) {
        r = col == 0 ? e(7) * e(2) - e(1) * e(8) : col == 1 ? e(8) * e(0) - e(2) * e(6) : e(6) * e(1) - e(0) * e(7);
    } else {
        r = col == 0 ? e(1) * e(5) - e(4) * e(2) : col == 1 ? e(2) * e(3) - e(5) * e(0) : e(0) * e(4) - e(3) * e(1);
    }
    abi::ret_float(ctx, r);
}

// The sum runs strictly from left to right. Float addition is not associative, so regrouping the
// six products can change the last bits of the result and, near the threshold, whether Mtx3Invert
// goes on.
GAME_FUNC(Mtx3Determinant) {
    const uint32_t m = abi::arg(rdram, ctx, 0);
    float e[9];
    for (int i = 0; i < 9; i++) e[i] = ld(rdram, m + 4u * i);
    abi::ret_float(ctx, ((((e[0] * e[4] * e[8] - e[0] * e[5] * e[7]) + e[5] * e[1] * e[6]) - e[1] * e[3] * e[8]) +
                e[3] * e[2] * e[7]) -
                   e[2] * e[4] * e[6]);
}

// Transposed cofactors over the determinant. Every entry reads src again through Mtx3Cofactor, so
// dst must not overlap it.
GAME_FUNC(Mtx3Invert) {
    const uint32_t src = abi::arg(rdram, ctx, 0), dst = abi::arg(rdram, ctx, 1);
    const float det = call_f(rdram, ctx, Mtx3Determinant, {src});
    // A determinant too close to zero leaves dst exactly as it was, and nothing is returned to say
    // so. A caller that needs a defined result has to fill dst beforehand.
    if (ld64(rdram, mem::invert3_min_det) > static_cast<double>(std::fabs(det))) return;
    const float inv = static_cast<float>(ld64(rdram, mem::invert3_numerator) / static_cast<double>(det));
    for (uint32_t r = 0; r < 3; r++)
        for (uint32_t c = 0; c < 3; c++) {
            // Row and column are passed swapped, which does the transposition: the entry at row 0,
            // column 1 takes cofactor (1, 0).
            const float cof = call_f(rdram, ctx, Mtx3Cofactor, {src, c, r});
            st(rdram, dst + 4u * (3 * r + c), cof * inv);
        }
}

GAME_FUNC(func_800A2F04) {}
GAME_FUNC(func_800A2F0C) {}

// Joins the split halves of each element into one signed 32-bit fixed-point number and scales it
// to a float. out must not overlap m: writing element 0 would destroy the integer half of element
// 1, which sits in the same word.
GAME_FUNC(MtxFromFixed) {
    const uint32_t out = abi::arg(rdram, ctx, 0), m = abi::arg(rdram, ctx, 1);
    for (uint32_t i = 0; i < 16; i++) {
        // Element i: integer half in word i/2 of the first 32 bytes, fraction half in the same
        // place of the last 32; the lower index in the upper half of each word.
        const uint32_t shift = (i & 1) ? 0 : 16;
        const uint32_t whole = (mem_u32(rdram, m + 4 * (i / 2)) >> shift) & 0xFFFFu;
        const uint32_t frac = (mem_u32(rdram, m + 32 + 4 * (i / 2)) >> shift) & 0xFFFFu;
        // The integer half supplies the sign, so the halves are joined before the cast. Halves
        // 0xFFFF and 0x8000 give 0xFFFF8000, that is -32768, which a factor of 1/65536 would turn
        // into -0.5.
        const int32_t value = static_cast<int32_t>(whole << 16 | frac);
        st(rdram, out + 4 * i, static_cast<float>(value) * ld(rdram, mem::fixed_to_float));
    }
}

// Builds a quaternion (x, y, z, w) from the scaled angle and expands it into the upper 3x3; the
// last row and column are left alone. The axis must have unit length, or the result scales as well
// as rotates. For h at 45 degrees about z, s and w are both about 0.7071, so (0, 0) is 0, (0, 1)
// is 1 and (1, 0) is -1: a quarter turn for row vectors.
GAME_FUNC(MtxRotateAxisAngle) {
    const uint32_t out = abi::arg(rdram, ctx, 0), axis = abi::arg(rdram, ctx, 1);
    const float h = arg_f(rdram, ctx, 2) * ld(rdram, mem::axis_angle_half);
    const float w = cos_f(rdram, ctx, h);
    const float s = sin_f(rdram, ctx, h);
    const float x = ld(rdram, axis) * s, y = ld(rdram, axis + 4) * s, z = ld(rdram, axis + 8) * s;
    const float xw2 = twice(x, w), yw2 = twice(y, w), zw2 = twice(z, w);
    const float xy2 = twice(x, y), yz2 = twice(y, z), zx2 = twice(z, x);
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    st(rdram, el4(out, 0, 0), ((xx + ww) - yy) - zz);
    st(rdram, el4(out, 1, 1), ((ww - xx) + yy) - zz);
    st(rdram, el4(out, 2, 2), ((ww - xx) - yy) + zz);
    st(rdram, el4(out, 0, 1), xy2 + zw2);
    st(rdram, el4(out, 1, 0), xy2 - zw2);
    st(rdram, el4(out, 0, 2), zx2 - yw2);
    st(rdram, el4(out, 2, 0), yw2 + zx2);
    st(rdram, el4(out, 1, 2), xw2 + yz2);
    st(rdram, el4(out, 2, 1), yz2 - xw2);
}

// The vector's direction is the axis and its length is the angle.
GAME_FUNC(MtxFromRotationVector) {
    const uint32_t out = abi::arg(rdram, ctx, 0), v = abi::arg(rdram, ctx, 1);
    StackFrame frame(ctx, 16);
    const uint32_t axis = frame.base();
    // Vec3Normalize works in place, so it gets a stack copy and the caller's vector keeps its
    // length.
    for (uint32_t i = 0; i < 3; i++) mem_u32(rdram, axis + 4 * i) = mem_u32(rdram, v + 4 * i);
    const float angle = call_f(rdram, ctx, Vec3Normalize, {axis});
    call_game(rdram, ctx, MtxRotateAxisAngle, {out, axis, float_word(angle)});
    finish_affine(rdram, out, mem::rotation_vector_w);
}

// For row vectors this is a turn about z by the third angle, then about x by the second, then
// about y by the first. Only the upper 3x3 is written; MtxFromEulerAnglesFull fills in the rest.
GAME_FUNC(MtxFromEulerAngles) {
    const uint32_t out = abi::arg(rdram, ctx, 0);
    const float k = ld(rdram, mem::euler_angle_scale);
    const float a = arg_f(rdram, ctx, 1) * k, b = arg_f(rdram, ctx, 2) * k, c = arg_f(rdram, ctx, 3) * k;
    const float c1 = cos_f(rdram, ctx, a), c2 = cos_f(rdram, ctx, b), c3 = cos_f(rdram, ctx, c);
    const float s1 = sin_f(rdram, ctx, a), s2 = sin_f(rdram, ctx, b), s3 = sin_f(rdram, ctx, c);
    const float m[9] = {
        c1 * c3 + s1 * s2 * s3,             s3 * c2, flip_sign(s1) * c3 + c1 * s2 * s3,
        flip_sign(c1) * s3 + c3 * s1 * s2,  c3 * c2, s1 * s3 + c1 * s2 * c3,
        s1 * c2,                            flip_sign(s2), c1 * c2,
    };
    for (int i = 0; i < 9; i++) st(rdram, el4(out, i / 3, i % 3), m[i]);
}

GAME_FUNC(MtxFromEulerAnglesFull) {
    const uint32_t out = abi::arg(rdram, ctx, 0);
    // The angles are handed on as raw argument words, since MtxFromEulerAngles reads those same
    // words as floats.
    call_game(rdram, ctx, MtxFromEulerAngles, {out, abi::arg(rdram, ctx, 1), abi::arg(rdram, ctx, 2), abi::arg(rdram, ctx, 3)});
    finish_affine(rdram, out, mem::euler_full_w);
}

// Each factor scales a whole row of the 3x3, so for row vectors the scaling happens along the
// matrix's own axes, before its rotation. The translation row and the last column keep their
// values.
GAME_FUNC(MtxScaleRows) {
    const uint32_t m = abi::arg(rdram, ctx, 0);
    for (int r = 0; r < 3; r++) {
        const float k = arg_f(rdram, ctx, 1 + r);
        for (int c = 0; c < 3; c++) st(rdram, el4(m, r, c), e4(rdram, m, r, c) * k);
    }
}

// Brings the three rows of the 3x3 to unit length without making them perpendicular. With a
// numerator of 1, the row (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
GAME_FUNC(MtxNormalizeRows) {
    const uint32_t m = abi::arg(rdram, ctx, 0);
    float len[3];
    for (int r = 0; r < 3; r++) {
        const float x = e4(rdram, m, r, 0), y = e4(rdram, m, r, 1), z = e4(rdram, m, r, 2);
        len[r] = sqrt_f(rdram, ctx, (x * x + y * y) + z * z);
    }
    const double numerator = ld64(rdram, mem::normalize_rows_numerator);
    for (int r = 0; r < 3; r++) {
        // No guard: a zero row gives an infinite factor, as the console's division does.
        const float k = static_cast<float>(numerator / static_cast<double>(len[r]));
        for (int c = 0; c < 3; c++) st(rdram, el4(m, r, c), e4(rdram, m, r, c) * k);
    }
}

// Projects row-vector points from the centre q onto the plane through p with normal n, once the
// result is divided by its w. For n = (0, 1, 0), p at the origin and q = (0, 10, 0), d1 is -10 and
// d2 is 10; the point (1, 5, 0) gives (10, 0, 0) with w = 5, so it lands on (2, 0, 0).
GAME_FUNC(MtxProjectOntoPlane) {
    const uint32_t out = abi::arg(rdram, ctx, 0), n = abi::arg(rdram, ctx, 1), p = abi::arg(rdram, ctx, 2), q = abi::arg(rdram, ctx, 3);
    StackFrame frame(ctx, 16);
    const uint32_t pq = frame.base();
    call_game(rdram, ctx, Vec3Sub, {pq, p, q});
    const float d1 = call_f(rdram, ctx, Vec3Dot, {pq, n});
    const float d2 = call_f(rdram, ctx, Vec3Dot, {q, n});
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            float e = flip_sign(ld(rdram, q + 4u * j)) * ld(rdram, n + 4u * i);
            // This term keeps points of the plane in place: for them both the position and w come
            // out multiplied by -d1, which the division removes.
            if (i == j) e = e - d1;
            st(rdram, el4(out, i, j), e);
        }
        st(rdram, el4(out, i, 3), flip_sign(ld(rdram, n + 4u * i)));
    }
    // The sum is p dot n, because d1 is (p - q) dot n.
    const float k = d1 + d2;
    for (int j = 0; j < 3; j++) st(rdram, el4(out, 3, j), k * ld(rdram, q + 4u * j));
    st(rdram, el4(out, 3, 3), d2);
}

// Scales the 3x3 along three given directions, after the matrix's own rotation for row vectors.
// The factor matrix r is the sum over i of s[i] times the outer product of axis i with itself,
// which needs perpendicular unit axes to be a pure scaling. The translation row is not scaled.
GAME_FUNC(MtxScaleAlongAxes) {
    const uint32_t m = abi::arg(rdram, ctx, 0), s = abi::arg(rdram, ctx, 1);
    const uint32_t axes[3] = {abi::arg(rdram, ctx, 2), abi::arg(rdram, ctx, 3), abi::arg(rdram, ctx, 4)};
    StackFrame frame(ctx, 3 * 36 + 4 + 64);
    // The three packed 3x3 matrices take 108 bytes; 4 bytes of padding put copy at 112, and its 64
    // bytes end exactly at the frame's 176.
    const uint32_t t = frame.base(), tr = t + 36, r = tr + 36, copy = r + 40;
    for (int i = 0; i < 3; i++) {
        const float k = ld(rdram, s + 4u * i);
        for (int j = 0; j < 3; j++) st(rdram, el3(t, i, j), k * ld(rdram, axes[i] + 4u * j));
    }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) mem_u32(rdram, el3(tr, j, i)) = mem_u32(rdram, axes[i] + 4u * j);
    call_game(rdram, ctx, Mtx3Mul, {r, tr, t});
    // m is both input and output, and each new element needs a whole old row, so the products read
    // from this copy.
    for (uint32_t i = 0; i < 16; i++) mem_u32(rdram, copy + 4 * i) = mem_u32(rdram, m + 4 * i);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            // r is symmetric, so reading it as (j, k) gives the same product as (k, j).
            float e = e4(rdram, copy, i, 0) * ld(rdram, el3(r, j, 0));
            for (int k = 1; k < 3; k++) e = e + e4(rdram, copy, i, k) * ld(rdram, el3(r, j, k));
            st(rdram, el4(m, i, j), e);
        }
}

// Makes up the second row, keeps the third as close to its old direction as that allows, and
// derives the first. up must have unit length, as it is stored unnormalised, and must not be
// parallel to the third row, whose cross product with it would vanish. With up = (0, 1, 0) and a
// third row of (0, 0.6, 0.8), x becomes (1, 0, 0) and the third row (0, 0, 1).
GAME_FUNC(MtxSetUpVector) {
    const uint32_t m = abi::arg(rdram, ctx, 0), up = abi::arg(rdram, ctx, 1);
    StackFrame frame(ctx, 32);
    const uint32_t r2 = frame.base(), x = r2 + 16;
    for (int c = 0; c < 3; c++) mem_u32(rdram, r2 + 4u * c) = mem_u32(rdram, el4(m, 2, c));
    call_game(rdram, ctx, Vec3Cross, {x, up, r2});
    call_game(rdram, ctx, Vec3Normalize, {x});
    call_game(rdram, ctx, Vec3Cross, {r2, x, up});
    for (int c = 0; c < 3; c++) mem_u32(rdram, el4(m, 0, c)) = mem_u32(rdram, x + 4u * c);
    for (int c = 0; c < 3; c++) mem_u32(rdram, el4(m, 1, c)) = mem_u32(rdram, up + 4u * c);
    for (int c = 0; c < 3; c++) mem_u32(rdram, el4(m, 2, c)) = mem_u32(rdram, r2 + 4u * c);
}

// Bytes for exponent fields 119 to 126 follow the 127 case down: the mantissa byte
// (0x80 | its top seven bits) shifted right by 126 - e, so the byte is about x * 256; fields
// above 127 (2.0 and over after the clamp, infinities, NaN) saturate at 255.
GAME_FUNC(FloatToByte) {
    float x = recomp::fpr_float(ctx, 12);
    if (static_cast<double>(x) > ld64(rdram, mem::float_byte_threshold)) x = ld(rdram, mem::float_byte_clamp);
    if (x < 0.0f) x = 0.0f;
    const uint32_t bits = float_word(x);
    const uint32_t e = (bits >> 23) & 0xFFu;
    uint32_t result;
    if (e >= 127) {
        // NaN reaches this branch because both comparisons above are false for it.
        result = 255;
    } else if (e < 119) {
        result = 0;
    } else {
        const uint32_t mantissa_byte = 0x80u | ((bits >> 16) & 0x7Fu);
        // The shift stays between 0 and 7. 0.5 has e = 126 and gives 0x80 >> 0 = 128; 1/256 has e
        // = 119 and gives 0x80 >> 7 = 1, the smallest input that is not 0.
        result = mantissa_byte >> (126 - e);
    }
    abi::ret(ctx, result);
}

// With 6 in cubic_factor and 1 in cubic_element3, this is the forward-difference matrix for a
// cubic walked in steps of t: its rows turn the coefficients into the start value and the first,
// second and third differences. For t = 0.5 the second row is (0.125, 0.25, 0.5, 0).
GAME_FUNC(MtxFromCubicTerms) {
    const uint32_t out = abi::arg(rdram, ctx, 0);
    const float t = arg_f(rdram, ctx, 1);
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float t3k = t3 * ld(rdram, mem::cubic_factor);
    // Clearing comes first because only seven elements are set below; the other nine must be zero.
    for (uint32_t i = 0; i < 16; i++) st(rdram, out + 4 * i, 0.0f);
    mem_u32(rdram, out + 12) = mem_u32(rdram, mem::cubic_element3);
    st(rdram, out + 16, t3);
    st(rdram, out + 20, t2);
    st(rdram, out + 24, t);
    st(rdram, out + 32, t3k);
    st(rdram, out + 36, t2 + t2);
    st(rdram, out + 48, t3k);
}

}  // namespace game
