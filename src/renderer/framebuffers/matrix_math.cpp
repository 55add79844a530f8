#include "framebuffers/matrix_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Prism {
namespace {

// max(floor, value) that lets a NaN value through.
float atLeast(float floor, float value) { return value < floor ? floor : value; }

Float4 abs4(const Float4& v) { return Float4(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w)); }

}  // namespace

Float4x4 Float4x4::fromElements(const float (&e)[16]) {
    Float4x4 out;
    for (int i = 0; i < 4; i++) out.r[i] = Float4(e[i * 4], e[i * 4 + 1], e[i * 4 + 2], e[i * 4 + 3]);
    return out;
}

const Float4x4& identityMatrix() {
    static const Float4x4 identity = [] {
        Float4x4 m;
        for (int i = 0; i < 4; i++) m.r[i][i] = 1.0f;
        return m;
    }();
    return identity;
}

Float4x4 translationMatrix(const Float4& v) {
    Float4x4 m = identityMatrix();
    m.r[3] = Float4(v.x, v.y, v.z, 1.0f);
    return m;
}

Float3x3 rotationMatrixY(float angle) {
    Float3x3 m = upperFloat3x3(identityMatrix());
    float c = cosf(angle), s = sinf(angle);
    m.r[0].x = c;
    m.r[0].z = s;
    m.r[2].x = -s;
    m.r[2].z = c;
    return m;
}

Float3x3 rotationMatrixX(float angle) {
    Float3x3 m = upperFloat3x3(identityMatrix());
    float c = cosf(angle), s = sinf(angle);
    m.r[1].y = c;
    m.r[1].z = -s;
    m.r[2].y = s;
    m.r[2].z = c;
    return m;
}

float trace3(const Float3x3& m) { return m.r[0].x + m.r[1].y + m.r[2].z; }

float matrixDistance(const Float4x4& a, const Float4x4& b) {
    float rows[4];
    for (int i = 0; i < 4; i++) {
        Float4 d = abs4(a.r[i] - b.r[i]);
        rows[i] = (d.x + d.y) + (d.z + d.w);
    }
    return ((rows[0] + rows[1]) + rows[2]) + rows[3];
}

bool isAffine(const Float4x4& m) {
    return m.r[0].w == 0.0f && m.r[1].w == 0.0f && m.r[2].w == 0.0f && m.r[3].w == 1.0f;
}

bool isIdentity(const Float4x4& m) { return m == identityMatrix(); }

bool hasProjectiveW(const Float4x4& m) {
    float w = m.r[3].w;
    return std::fabs(w) >= 1e-6f && std::fabs(1.0f - w) >= 1e-6f;
}

bool invertMatrix(const Float4x4& m, Float4x4& out) {
    float a[16];
    for (int i = 0; i < 16; i++) a[i] = m.m(i);
    // Cofactors of the transpose, so that inv = adj / det in this row-major layout.
    float c[16];
    c[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    c[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    c[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    c[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    c[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    c[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    c[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    c[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    c[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    c[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    c[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    c[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    c[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    c[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    c[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    c[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const float det = a[0] * c[0] + a[1] * c[4] + a[2] * c[8] + a[3] * c[12];
    if (det == 0.0f || !std::isfinite(det)) return false;
    const float inv = 1.0f / det;
    float e[16];
    for (int i = 0; i < 16; i++) {
        e[i] = c[i] * inv;
        if (!std::isfinite(e[i])) return false;
    }
    out = Float4x4::fromElements(e);
    return true;
}

namespace {

using simd::V4;
using simd::V4i;

// Lanes of x by index.
V4 lanes(V4 x, V4i order) { return __builtin_shuffle(x, order); }
// Lanes of x (0..3) and y (4..7) by index.
V4 lanes(V4 x, V4 y, V4i order) { return __builtin_shuffle(x, y, order); }

// One row of the inverse's transpose, four elements of the cofactor form
// ((x * p) op1 (y * q)) op2 (z * r) side by side. In a "leading" row lanes 0 and 2 subtract
// then add, lanes 1 and 3 negate x, add, then subtract; a row that is not leading has the two
// patterns the other way round. Both results of each step are made and the lanes picked, so
// every element takes the very operations of its written-out scalar form.
template <bool leading>
V4 cofactorRow(V4 row, V4 p, V4 q, V4 r, float inv) {
    const V4i signs = leading ? V4i{0, INT32_MIN, 0, INT32_MIN} : V4i{INT32_MIN, 0, INT32_MIN, 0};
    const V4 x = std::bit_cast<V4>(std::bit_cast<V4i>(lanes(row, V4i{1, 0, 0, 0})) ^ signs);
    const V4 first = x * p;
    const V4 second = lanes(row, V4i{2, 2, 1, 1}) * q;
    const V4 third = lanes(row, V4i{3, 3, 3, 2}) * r;
    const V4 sum = first + second, difference = first - second;
    const V4 t = leading ? lanes(difference, sum, V4i{0, 5, 2, 7}) : lanes(sum, difference, V4i{0, 5, 2, 7});
    const V4 up = t + third, down = t - third;
    const V4 out = leading ? lanes(up, down, V4i{0, 5, 2, 7}) : lanes(down, up, V4i{0, 5, 2, 7});
    return out * inv;
}

}  // namespace

// The cofactor expansion by the 2x2 sub-determinants of the upper and the lower two rows,
// worked four lanes at a time: element for element the same products, sums and order as
//   s0 = a0 a5 - a4 a1, s1 = a0 a6 - a4 a2, s2 = a0 a7 - a4 a3,
//   s3 = a1 a6 - a5 a2, s4 = a1 a7 - a5 a3, s5 = a2 a7 - a6 a3 (c0..c5 likewise of rows 2
//   and 3 from the other end: c0 = a8 a13 - a12 a9 ... c5 = a10 a15 - a14 a11),
//   inv = 1 / (s0 c5 - s1 c4 + s2 c3 + s3 c2 - s4 c1 + s5 c0),
//   out row 0 = ((a5 c5 - a6 c4) + a7 c3, (-a4 c5 + a6 c2) - a7 c1,
//                (a4 c4 - a5 c2) + a7 c0, (-a4 c3 + a5 c1) - a6 c0) * inv,
// row 1 the same of row 0 with the other sign pattern, rows 2 and 3 of rows 3 and 2 with s.
Float4x4 inverseTranspose(const Float4x4& m) {
    const V4 r0 = m.r[0].vec(), r1 = m.r[1].vec(), r2 = m.r[2].vec(), r3 = m.r[3].vec();
    // (s0, s1, s2, s3), (c0, c1, c2, c3) and (s4, s5, c4, c5).
    const V4i ab{0, 0, 0, 1}, cd{1, 2, 3, 2};
    const V4 s = lanes(r0, ab) * lanes(r1, cd) - lanes(r1, ab) * lanes(r0, cd);
    const V4 c = lanes(r2, ab) * lanes(r3, cd) - lanes(r3, ab) * lanes(r2, cd);
    const V4i outer{1, 2, 5, 6}, last{3, 3, 7, 7};
    const V4 high = lanes(r0, r2, outer) * lanes(r1, r3, last) - lanes(r1, r3, outer) * lanes(r0, r2, last);
    const V4 products = s * lanes(high, c, V4i{3, 2, 7, 6});  // s0 c5, s1 c4, s2 c3, s3 c2
    const V4 tail = high * lanes(c, V4i{1, 0, 0, 0});        // s4 c1, s5 c0
    const float inv = 1.0f / (((((products[0] - products[1]) + products[2]) + products[3]) - tail[0]) + tail[1]);
    // (c5, c5, c4, c3), (c4, c2, c2, c1), (c3, c1, c0, c0) and the same of s.
    const V4 cp = lanes(high, c, V4i{3, 3, 2, 7}), cq = lanes(high, c, V4i{2, 6, 6, 5}), cr = lanes(c, V4i{3, 1, 0, 0});
    const V4 sp = lanes(high, s, V4i{1, 1, 0, 7}), sq = lanes(high, s, V4i{0, 6, 6, 5}), sr = lanes(s, V4i{3, 1, 0, 0});
    Float4x4 out;
    out.r[0] = Float4::fromVector(cofactorRow<true>(r1, cp, cq, cr, inv));
    out.r[1] = Float4::fromVector(cofactorRow<false>(r0, cp, cq, cr, inv));
    out.r[2] = Float4::fromVector(cofactorRow<true>(r3, sp, sq, sr, inv));
    out.r[3] = Float4::fromVector(cofactorRow<false>(r2, sp, sq, sr, inv));
    return out;
}

namespace {

// One row of the inverse's transpose for four matrices, one in each lane: x0..x3 the row of
// the matrix it is read from, k0..k5 the sub-determinants of the other pair of rows. The
// element forms are those cofactorRow picks, operand for operand.
template <bool leading>
[[gnu::always_inline]] inline void cofactorRowOfFour(const V4* x, const V4 (&k)[6], V4 inv, V4* out) {
    if (leading) {
        out[0] = ((x[1] * k[5] - x[2] * k[4]) + x[3] * k[3]) * inv;
        out[1] = ((-x[0] * k[5] + x[2] * k[2]) - x[3] * k[1]) * inv;
        out[2] = ((x[0] * k[4] - x[1] * k[2]) + x[3] * k[0]) * inv;
        out[3] = ((-x[0] * k[3] + x[1] * k[1]) - x[2] * k[0]) * inv;
    } else {
        out[0] = ((-x[1] * k[5] + x[2] * k[4]) - x[3] * k[3]) * inv;
        out[1] = ((x[0] * k[5] - x[2] * k[2]) + x[3] * k[1]) * inv;
        out[2] = ((-x[0] * k[4] + x[1] * k[2]) - x[3] * k[0]) * inv;
        out[3] = ((x[0] * k[3] - x[1] * k[1]) + x[2] * k[0]) * inv;
    }
}

}  // namespace

// Four matrices at a time, each in one lane of every vector: element i of the four in a[i],
// then every step of the written-out cofactor form (see inverseTranspose) on whole vectors,
// so each lane takes its own matrix's very operations. A last one, two or three go the
// one-matrix way.
void inverseTransposeEach(const void* matrices, size_t count, Float4x4* out) {
    const auto* bytes = static_cast<const unsigned char*>(matrices);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        V4 a[16];
#pragma GCC unroll 4
        for (int row = 0; row < 4; row++) {
            V4 rows[4];
#pragma GCC unroll 4
            for (int m = 0; m < 4; m++) std::memcpy(&rows[m], bytes + (i + m) * sizeof(Float4x4) + row * sizeof(V4), sizeof(V4));
            simd::transposeLanes(rows, &a[row * 4]);
        }
        const V4 s[6] = {a[0] * a[5] - a[4] * a[1], a[0] * a[6] - a[4] * a[2], a[0] * a[7] - a[4] * a[3],
                         a[1] * a[6] - a[5] * a[2], a[1] * a[7] - a[5] * a[3], a[2] * a[7] - a[6] * a[3]};
        const V4 c[6] = {a[8] * a[13] - a[12] * a[9],  a[8] * a[14] - a[12] * a[10], a[8] * a[15] - a[12] * a[11],
                         a[9] * a[14] - a[13] * a[10], a[9] * a[15] - a[13] * a[11], a[10] * a[15] - a[14] * a[11]};
        const V4 one{1.0f, 1.0f, 1.0f, 1.0f};
        const V4 inv = one / (((((s[0] * c[5] - s[1] * c[4]) + s[2] * c[3]) + s[3] * c[2]) - s[4] * c[1]) + s[5] * c[0]);
        V4 e[16];  // element i of the four results
        cofactorRowOfFour<true>(&a[4], c, inv, &e[0]);
        cofactorRowOfFour<false>(&a[0], c, inv, &e[4]);
        cofactorRowOfFour<true>(&a[12], s, inv, &e[8]);
        cofactorRowOfFour<false>(&a[8], s, inv, &e[12]);
#pragma GCC unroll 4
        for (int row = 0; row < 4; row++) {
            V4 rows[4];
            simd::transposeLanes(&e[row * 4], rows);
#pragma GCC unroll 4
            for (int m = 0; m < 4; m++) out[i + m].r[row] = Float4::fromVector(rows[m]);
        }
    }
    for (; i < count; i++) {
        Float4x4 m;
        std::memcpy(&m, bytes + i * sizeof(Float4x4), sizeof(Float4x4));
        out[i] = inverseTranspose(m);
    }
}

Float4x4 lerpMatrix(const Float4x4& a, const Float4x4& b, float t) {
    Float4x4 out;
    for (int i = 0; i < 4; i++) out.r[i] = lerp4(a.r[i], b.r[i], t);
    return out;
}

Float4x4 lerpMatrixParts(const Float4x4& a, const Float4x4& b, bool translation, bool rows, bool projective,
                         float t) {
    Float4x4 out = b;
    if (rows) {
        for (int i = 0; i < 3; i++) out.r[i] = withXYZ(out.r[i], lerp4(a.r[i], b.r[i], t));
    }
    if (translation) out.r[3] = withXYZ(out.r[3], lerp4(a.r[3], b.r[3], t));
    if (projective) {
        for (int i = 0; i < 4; i++) out.r[i].w = a.r[i].w + (b.r[i].w - a.r[i].w) * t;
    }
    return out;
}

float projectionNear(const Float4x4& p) { return atLeast(1e-5f, (p.m(14) + p.m(15)) / (p.m(10) + p.m(11))); }

float projectionFar(const Float4x4& p) { return atLeast(1e-4f, (p.m(14) - p.m(15)) / (p.m(10) - p.m(11))); }

float projectionFovY(const Float4x4& p) { return atLeast(0.01f, 2.0f * atanf(-p.m(11) / p.m(5))); }

float randomFloat(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state & 0xFFFFFFu) * 5.9604645e-8f;
}

Float4 barycentric2D(const Float4& p, const Float4& a, const Float4& b, const Float4& c) {
    auto area = [](const Float4& x, const Float4& y, const Float4& z) {
        return (y.x - x.x) * (z.y - x.y) - (z.x - x.x) * (y.y - x.y);
    };
    float whole = area(a, b, c);
    return Float4(area(a, p, c) / whole, area(a, b, p) / whole, 0.0f, 0.0f);
}

}  // namespace Prism
