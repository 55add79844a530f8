#include "framebuffers/matrix_math.h"

#include <cmath>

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

Float4x4 inverseTranspose(const Float4x4& m) {
    float a[16];
    for (int i = 0; i < 16; i++) a[i] = m.m(i);
    // The twelve 2x2 sub-determinants of the upper and the lower two rows.
    const float s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
    const float s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    const float c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
    const float c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    const float inv = 1.0f / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
    // b is the inverse, row by row; the result is its transpose.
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
