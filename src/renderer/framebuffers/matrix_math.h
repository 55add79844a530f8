#pragma once
// Four-wide float vectors and row-major matrices shared by the frame renderer, the
// display-list interpreter's matrix tests and the inspector.
//
// Layout: a Float4x4 is four Float4 rows r0..r3; element mi (i = 0..15) is row i / 4,
// lane i % 4. Points are row vectors, p' = p.x*r0 + p.y*r1 + p.z*r2 + p.w*r3, so an affine
// transform keeps its translation in r3 and zeros in the w lanes of r0..r2; the four w lanes
// (m3, m7, m11, m15) are the projective column. A*B is the ordinary product on this layout.
//
// Every operation is a pure value function: no allocation, no lock, no failure. NaN and
// infinite elements pass through the arithmetic; nothing here converts a float to an integer.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Prism {

namespace simd {
// GCC/Clang vector extension: compiles to one SSE (or NEON) instruction per operation.
typedef float V4 __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));

// Four vectors' lanes swapped with their places: lane k of out[i] is lane i of in[k]. The
// batched matrix routines use it to put one matrix in each lane and to take them out again.
[[gnu::always_inline]] inline void transposeLanes(const V4* in, V4* out) {
    const V4 t0 = __builtin_shuffle(in[0], in[1], V4i{0, 4, 1, 5}), t1 = __builtin_shuffle(in[0], in[1], V4i{2, 6, 3, 7});
    const V4 t2 = __builtin_shuffle(in[2], in[3], V4i{0, 4, 1, 5}), t3 = __builtin_shuffle(in[2], in[3], V4i{2, 6, 3, 7});
    out[0] = __builtin_shuffle(t0, t2, V4i{0, 1, 4, 5});
    out[1] = __builtin_shuffle(t0, t2, V4i{2, 3, 6, 7});
    out[2] = __builtin_shuffle(t1, t3, V4i{0, 1, 4, 5});
    out[3] = __builtin_shuffle(t1, t3, V4i{2, 3, 6, 7});
}
}  // namespace simd

struct alignas(16) Float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    Float4() = default;
    constexpr Float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static Float4 fromVector(simd::V4 v) { return std::bit_cast<Float4>(v); }
    simd::V4 vec() const { return std::bit_cast<simd::V4>(*this); }
    static Float4 splat(float s) { return fromVector(simd::V4{s, s, s, s}); }

    float operator[](int lane) const { return vec()[lane & 3]; }
    float& operator[](int lane) {
        switch (lane & 3) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            default: return w;
        }
    }

    // Exact lane-wise equality (so -0.0 equals 0.0 and NaN equals nothing).
    bool operator==(const Float4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

inline Float4 operator+(const Float4& a, const Float4& b) { return Float4::fromVector(a.vec() + b.vec()); }
inline Float4 operator-(const Float4& a, const Float4& b) { return Float4::fromVector(a.vec() - b.vec()); }
inline Float4 operator*(const Float4& a, const Float4& b) { return Float4::fromVector(a.vec() * b.vec()); }
inline Float4 operator/(const Float4& a, const Float4& b) { return Float4::fromVector(a.vec() / b.vec()); }
inline Float4 operator*(const Float4& a, float s) { return Float4::fromVector(a.vec() * s); }
inline Float4 operator/(const Float4& a, float s) { return Float4::fromVector(a.vec() / s); }
inline Float4 operator-(const Float4& a) { return Float4::fromVector(-a.vec()); }

// a + (b - a) * t on all four lanes.
inline Float4 lerp4(const Float4& a, const Float4& b, float t) { return a + (b - a) * t; }
// Four-lane dot product, summed (x + y) + (z + w).
inline float dot4(const Float4& a, const Float4& b) {
    simd::V4 p = a.vec() * b.vec();
    return (p[0] + p[1]) + (p[2] + p[3]);
}
// Three-lane dot product of x, y, z, summed (x + y) + z.
inline float dot3(const Float4& a, const Float4& b) {
    simd::V4 p = a.vec() * b.vec();
    return (p[0] + p[1]) + p[2];
}
// Length of x, y, z.
inline float length3(const Float4& v) { return std::sqrt(dot3(v, v)); }
// Cross product of x, y, z; w is 0.
inline Float4 cross3(const Float4& a, const Float4& b) {
    return Float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
// Lanes x, y, z of `value` over `base`, keeping base's w.
inline Float4 withXYZ(const Float4& base, const Float4& value) { return Float4(value.x, value.y, value.z, base.w); }
// Lanes x, y, z of `v` and a w of +0: one mask of the bits instead of four lane moves.
inline Float4 xyzOnly(const Float4& v) {
    const simd::V4i bits = std::bit_cast<simd::V4i>(v.vec()) & simd::V4i{-1, -1, -1, 0};
    return Float4::fromVector(std::bit_cast<simd::V4>(bits));
}

struct alignas(16) Float3x3 {
    Float4 r[3];  // lanes x, y, z carry the values; the w lanes are 0
};

struct alignas(16) Float4x4 {
    Float4 r[4];

    // Element mi, i = 0..15 (row i / 4, lane i % 4).
    float m(int i) const { return r[(i >> 2) & 3][i & 3]; }
    float& m(int i) { return r[(i >> 2) & 3][i & 3]; }

    static Float4x4 fromElements(const float (&e)[16]);
    // Exact element-wise equality.
    bool operator==(const Float4x4& o) const {
        return r[0] == o.r[0] && r[1] == o.r[1] && r[2] == o.r[2] && r[3] == o.r[3];
    }
};

// The shared identity, built once (thread-safe) and only read afterwards.
const Float4x4& identityMatrix();

// Row vector times matrix: v.x*r0 + v.y*r1 + v.z*r2 + v.w*r3, summed in that order.
inline Float4 operator*(const Float4& v, const Float4x4& m) {
    return ((m.r[0] * v.x + m.r[1] * v.y) + m.r[2] * v.z) + m.r[3] * v.w;
}
// The ordinary product: row i of A*B is row i of A times B.
inline Float4x4 operator*(const Float4x4& a, const Float4x4& b) {
    Float4x4 out;
    for (int i = 0; i < 4; i++) out.r[i] = a.r[i] * b;
    return out;
}

Float4x4 translationMatrix(const Float4& v);
Float3x3 rotationMatrixY(float angle);
Float3x3 rotationMatrixX(float angle);
// Inline: the frame matching takes both for every pair of transforms it weighs.
inline Float3x3 upperFloat3x3(const Float4x4& m) {
    Float3x3 out;
    for (int i = 0; i < 3; i++) out.r[i] = xyzOnly(m.r[i]);
    return out;
}
inline Float3x3 normalizeRows(const Float3x3& m) {
    Float3x3 out;
    for (int i = 0; i < 3; i++) {
        const Float4& row = m.r[i];
        float length = std::sqrt((row.y * row.y + row.x * row.x) + row.z * row.z);
        out.r[i] = row / length;
    }
    return out;
}
float trace3(const Float3x3& m);
float matrixDistance(const Float4x4& a, const Float4x4& b);

// m3 = m7 = m11 = 0 and m15 = 1, exact comparisons.
bool isAffine(const Float4x4& m);
bool isIdentity(const Float4x4& m);
// m15 lies at least 1e-6 away from both 0 and 1: the matrix may be a view times a
// perspective projection (see decomposeViewProjection).
bool hasProjectiveW(const Float4x4& m);
// The interpreter's name for the same test.
inline bool canDecompose(const Float4x4& m) { return hasProjectiveW(m); }

// The general 4x4 inverse by cofactors. False, with `out` untouched, when the determinant is
// zero or the result is not finite (a singular or non-finite matrix has no usable inverse).
bool invertMatrix(const Float4x4& m, Float4x4& out);
// The transpose of the inverse (the transform of normals), without the singular test: a zero
// determinant gives infinite or NaN elements.
Float4x4 inverseTranspose(const Float4x4& m);
// inverseTranspose of each of `count` matrices stored one after the other, 16 floats each row
// by row at `matrices` (any alignment), into out[0, count): each result has the bits
// inverseTranspose gives it (a NaN element may differ in sign or payload, as there).
void inverseTransposeEach(const void* matrices, size_t count, Float4x4* out);

Float4x4 lerpMatrix(const Float4x4& a, const Float4x4& b, float t);
// Starts from b; the translation flag blends the xyz of r3, the rows flag the xyz of r0..r2,
// the projective flag the w lane of all four rows.
Float4x4 lerpMatrixParts(const Float4x4& a, const Float4x4& b, bool translation, bool rows, bool projective,
                         float t);

// Near and far view depths and the vertical field of view of a perspective projection in the
// console's convention (clip z from -w to +w, looking down -z). Floors 1e-5, 1e-4 and 0.01;
// a NaN result passes through.
float projectionNear(const Float4x4& projection);
float projectionFar(const Float4x4& projection);
float projectionFovY(const Float4x4& projection);

// Linear congruential step (state * 1664525 + 1013904223); the low 24 bits of the new state
// scaled into [0, 1).
float randomFloat(uint32_t& state);

// (u, v, 0, 0) with P = A + u*(B - A) + v*(C - A), from x and y only. A degenerate triangle
// yields infinities or NaNs.
Float4 barycentric2D(const Float4& p, const Float4& a, const Float4& b, const Float4& c);

}  // namespace Prism
