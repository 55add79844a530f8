#include "framebuffers/transform_interpolation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Prism {
namespace {

constexpr float epsilon = 1.1920929e-7f;  // single-precision machine epsilon
constexpr float pi = 3.1415927f;
constexpr float halfPi = 1.5707964f;
constexpr float twoPi = 6.2831855f;
// The sine of pi/2 as approximateSin gives it: the half-turn quaternions that re-express a
// flipped transform use it so they match what the blend itself produces.
constexpr float halfTurn = 0.99999988f;


// Quaternion of an orthonormal row basis (row-vector convention).
Quaternion rowsToQuaternion(const Float4 (&u)[3]) {
    float trace = u[0].x + u[1].y + u[2].z;
    Quaternion q;
    if (trace > 0.0f) {
        float r = std::sqrt(trace + 1.0f);
        float f = 0.5f / r;
        q.w = r / 2.0f;
        q.x = (u[1].z - u[2].y) * f;
        q.y = (u[2].x - u[0].z) * f;
        q.z = (u[0].y - u[1].x) * f;
    } else {
        int i = 0;
        if (u[0].x < u[1].y) i = 1;
        if (u[2].z > u[i][i]) i = 2;
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float r = std::sqrt(u[i][i] - u[j][j] - u[k][k] + 1.0f);
        float f = 0.5f / r;
        q[i] = r / 2.0f;
        q[j] = (u[i][j] + u[j][i]) * f;
        q[k] = (u[i][k] + u[k][i]) * f;
        q.w = (u[j][k] - u[k][j]) * f;
    }
    return q;
}

// approximateSin for an argument that is often one already taken: the same bits give the
// same result, and +0 gives +0 (every step of the approximation keeps it).
float sinOrKnown(float x, float known, float knownSin) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    if (bits == std::bit_cast<uint32_t>(known)) return knownSin;
    if (bits == 0u) return 0.0f;
    return approximateSin(x);
}

// recomposeTransform, built into its callers here: the blend of a drawn frame passes its parts
// in registers instead of through memory.
[[gnu::always_inline]] inline Float4x4 recompose(const Quaternion& q, const Float4& scale, const Float4& skew,
                                                const Float4& translation, const Float4& perspective) {
    Float4x4 m;
    m.r[0] = Float4(1.0f, 0.0f, 0.0f, perspective.x);
    m.r[1] = Float4(0.0f, 1.0f, 0.0f, perspective.y);
    m.r[2] = Float4(0.0f, 0.0f, 1.0f, perspective.z);
    m.r[3] = Float4(0.0f, 0.0f, 0.0f, perspective.w);

    // Translation: r3 <- tx*r0 + ty*r1 + tz*r2 + r3.
    m.r[3] = ((m.r[0] * translation.x + m.r[1] * translation.y) + m.r[2] * translation.z) + m.r[3];

    // Rotation from the quaternion as it is (not normalised); row 3 of R is (0, 0, 0, 1).
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const float rot[3][3] = {
        {1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)},
        {2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)},
        {2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)},
    };
    Float4 rows[3];
    for (int i = 0; i < 3; i++) rows[i] = (m.r[0] * rot[i][0] + m.r[1] * rot[i][1]) + m.r[2] * rot[i][2];

    if (skew.x != 0.0f) rows[2] = rows[2] + rows[1] * skew.x;
    if (skew.y != 0.0f) rows[2] = rows[2] + rows[0] * skew.y;
    if (skew.z != 0.0f) rows[1] = rows[1] + rows[0] * skew.z;

    m.r[0] = rows[0] * scale.x;
    m.r[1] = rows[1] * scale.y;
    m.r[2] = rows[2] * scale.z;
    return m;
}

}  // namespace

Quaternion quaternionProduct(const Quaternion& p, const Quaternion& q) {
    return Quaternion(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,  //
                      p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,  //
                      p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,  //
                      p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

float approximateArcCos(float c) {
    float x = std::fabs(c);
    float poly = 1.5707964f +
                 x * (-0.21453293f + x * (0.08797309f + x * (-0.045130268f + x * (0.019467467f - 0.0043601324f * x))));
    float result = std::sqrt(1.0f - x) * poly;
    return c < 0.0f ? pi - result : result;
}

float approximateSin(float x) {
    // Whole turns off (kept in floats: a NaN or huge argument never meets an integer
    // conversion), one more when the rest is half a turn or more.
    float turns = x / twoPi;
    float whole = std::trunc(turns);
    if (std::trunc((turns - whole) * 1.9999999f) == 1.0f) whole += 1.0f;
    x = x - whole * twoPi;
    if (x < -halfPi) x = -pi - x;
    if (x > halfPi) x = pi - x;
    float x2 = x * x;
    return x * (1.0f + x2 * (-0.16665578f + x2 * (0.008310938f - 0.00018447748f * x2)));
}

DecomposedTransform::DecomposedTransform(const Float4x4& m) {
    valid = decomposeTransform(m, rotation, scale, skew, translation, perspective, flipped);
}

bool decomposeTransform(const Float4x4& m, Quaternion& rotationOut, Float4& scaleOut, Float4& skewOut,
                        Float4& translationOut, Float4& perspectiveOut, bool& flippedOut) {
    float w = m.r[3].w;
    if (std::fabs(w) < epsilon) return false;
    Float4 n[4];
    for (int i = 0; i < 4; i++) n[i] = m.r[i] / w;

    // The affine part (w lanes cleared) has the upper 3x3's determinant.
    Float4 a[3];
    for (int i = 0; i < 3; i++) a[i] = xyzOnly(n[i]);
    Float4 cofactor0 = cross3(a[1], a[2]);
    float det = dot3(a[0], cofactor0);
    if (std::fabs(det) < epsilon) return false;

    Float4 translation(n[3].x, n[3].y, n[3].z, 1.0f);

    // The projective column p with affine * P(p) = normalised matrix, P(p) the identity with
    // p in its w lanes: p = affine^-1 * (n3, n7, n11, 1) as a column. Multiplying the row
    // (n3, n7, n11, 1) by the inverse instead would mix the translation into p and break the
    // round trip of every projective transform that moves.
    Float4 perspective(0.0f, 0.0f, 0.0f, 1.0f);
    if (std::fabs(n[0].w) >= epsilon || std::fabs(n[1].w) >= epsilon || std::fabs(n[2].w) >= epsilon) {
        // Columns of the 3x3 inverse are (a1 x a2, a2 x a0, a0 x a1) / det.
        Float4 q = (cofactor0 * n[0].w + cross3(a[2], a[0]) * n[1].w) + cross3(a[0], a[1]) * n[2].w;
        q = q / det;
        perspective = Float4(q.x, q.y, q.z, 1.0f - dot3(translation, q));
    }

    // Gram-Schmidt in row order; the shear factors end up relative to the later row's length.
    Float4 scale, skew;
    scale.x = length3(a[0]);
    Float4 u[3];
    u[0] = a[0] / scale.x;
    skew.z = dot3(u[0], a[1]);
    a[1] = a[1] - u[0] * skew.z;
    scale.y = length3(a[1]);
    u[1] = a[1] / scale.y;
    skew.z = skew.z / scale.y;
    skew.y = dot3(u[0], a[2]);
    a[2] = a[2] - u[0] * skew.y;
    skew.x = dot3(u[1], a[2]);
    a[2] = a[2] - u[1] * skew.x;
    scale.z = length3(a[2]);
    u[2] = a[2] / scale.z;
    skew.y = skew.y / scale.z;
    skew.x = skew.x / scale.z;

    bool flipped = dot3(u[0], cross3(u[1], u[2])) < 0.0f;
    if (flipped) {
        scale = Float4(-scale.x, -scale.y, -scale.z, scale.w);
        for (Float4& row : u) row = -row;
    }

    rotationOut = rowsToQuaternion(u);
    scaleOut = scale;
    skewOut = skew;
    translationOut = translation;
    perspectiveOut = perspective;
    flippedOut = flipped;
    return true;
}

#if defined(__SSE2__)
namespace {

using simd::V4;
using simd::V4i;

[[gnu::always_inline]] inline V4 pickLanes(V4i mask, V4 yes, V4 no) {
    return std::bit_cast<V4>((std::bit_cast<V4i>(yes) & mask) | (std::bit_cast<V4i>(no) & ~mask));
}
[[gnu::always_inline]] inline V4 magnitudes(V4 v) { return std::bit_cast<V4>(std::bit_cast<V4i>(v) & 0x7FFFFFFF); }
[[gnu::always_inline]] inline V4 negated(V4 v) { return std::bit_cast<V4>(std::bit_cast<V4i>(v) ^ INT32_MIN); }
[[gnu::always_inline]] inline V4 roots(V4 v) { return std::bit_cast<V4>(_mm_sqrt_ps(std::bit_cast<__m128>(v))); }

// decomposeTransform of four matrices, one in each lane: element i of the four in e[i], then
// every step of the one-matrix form on whole vectors, each lane taking its own matrix's very
// operations in their order. Where the one-matrix form branches, both ways are taken and each
// lane keeps the one its own values pick; a lane whose split fails writes an empty split.
void decomposeFour(const Float4x4* matrices, DecomposedTransform* const* out) {
    V4 e[16];
    for (int row = 0; row < 4; row++) {
        const V4 rows[4] = {matrices[0].r[row].vec(), matrices[1].r[row].vec(), matrices[2].r[row].vec(),
                            matrices[3].r[row].vec()};
        simd::transposeLanes(rows, &e[row * 4]);
    }
    const V4 eps{epsilon, epsilon, epsilon, epsilon};
    const V4 one{1.0f, 1.0f, 1.0f, 1.0f}, two{2.0f, 2.0f, 2.0f, 2.0f}, half{0.5f, 0.5f, 0.5f, 0.5f};
    const V4 zero{};
    const V4 w = e[15];
    V4i failed = magnitudes(w) < eps;
    V4 n[16];
    for (int i = 0; i < 16; i++) n[i] = e[i] / w;

    // The affine rows a0, a1, a2 and the cross product of the last two.
    const V4 a0x = n[0], a0y = n[1], a0z = n[2];
    V4 a1x = n[4], a1y = n[5], a1z = n[6];
    V4 a2x = n[8], a2y = n[9], a2z = n[10];
    const V4 cx = a1y * a2z - a1z * a2y, cy = a1z * a2x - a1x * a2z, cz = a1x * a2y - a1y * a2x;
    const V4 det = (a0x * cx + a0y * cy) + a0z * cz;
    failed |= magnitudes(det) < eps;

    // The projective column, where a w lane of the first three rows asks for it.
    const V4i projective = (magnitudes(n[3]) >= eps) | (magnitudes(n[7]) >= eps) | (magnitudes(n[11]) >= eps);
    const V4 dx = a2y * a0z - a2z * a0y, dy = a2z * a0x - a2x * a0z, dz = a2x * a0y - a2y * a0x;
    const V4 fx = a0y * a1z - a0z * a1y, fy = a0z * a1x - a0x * a1z, fz = a0x * a1y - a0y * a1x;
    const V4 qx = ((cx * n[3] + dx * n[7]) + fx * n[11]) / det;
    const V4 qy = ((cy * n[3] + dy * n[7]) + fy * n[11]) / det;
    const V4 qz = ((cz * n[3] + dz * n[7]) + fz * n[11]) / det;
    const V4 qw = one - ((n[12] * qx + n[13] * qy) + n[14] * qz);
    const V4 perspective[4] = {pickLanes(projective, qx, zero), pickLanes(projective, qy, zero), pickLanes(projective, qz, zero),
                               pickLanes(projective, qw, one)};

    // Gram-Schmidt in row order. removeAlong takes from a row its part along a unit row and
    // gives the dot product it took.
    const auto removeAlong = [](V4 ux, V4 uy, V4 uz, V4& x, V4& y, V4& z) {
        const V4 k = (ux * x + uy * y) + uz * z;
        x = x - ux * k;
        y = y - uy * k;
        z = z - uz * k;
        return k;
    };
    V4 sx = roots((a0x * a0x + a0y * a0y) + a0z * a0z);
    V4 u0x = a0x / sx, u0y = a0y / sx, u0z = a0z / sx;
    V4 kz = removeAlong(u0x, u0y, u0z, a1x, a1y, a1z);
    V4 sy = roots((a1x * a1x + a1y * a1y) + a1z * a1z);
    V4 u1x = a1x / sy, u1y = a1y / sy, u1z = a1z / sy;
    kz = kz / sy;
    V4 ky = removeAlong(u0x, u0y, u0z, a2x, a2y, a2z);
    V4 kx = removeAlong(u1x, u1y, u1z, a2x, a2y, a2z);
    V4 sz = roots((a2x * a2x + a2y * a2y) + a2z * a2z);
    V4 u2x = a2x / sz, u2y = a2y / sz, u2z = a2z / sz;
    ky = ky / sz;
    kx = kx / sz;

    const V4 gx = u1y * u2z - u1z * u2y, gy = u1z * u2x - u1x * u2z, gz = u1x * u2y - u1y * u2x;
    const V4i flipped = ((u0x * gx + u0y * gy) + u0z * gz) < zero;
    const auto flip = [&](V4& v) { v = pickLanes(flipped, negated(v), v); };
    for (V4* v : {&sx, &sy, &sz, &u0x, &u0y, &u0z, &u1x, &u1y, &u1z, &u2x, &u2y, &u2z}) flip(*v);

    // rowsToQuaternion: the trace's way and the three diagonal ways, each lane picking its own.
    const V4 trace = (u0x + u1y) + u2z;
    const V4i positive = trace > zero;
    const V4 rt = roots(trace + one), ft = half / rt;
    const V4 tq[4] = {(u1z - u2y) * ft, (u2x - u0z) * ft, (u0y - u1x) * ft, rt / two};
    const V4 r0 = roots(((u0x - u1y) - u2z) + one), f0 = half / r0;
    const V4 q0[4] = {r0 / two, (u0y + u1x) * f0, (u0z + u2x) * f0, (u1z - u2y) * f0};
    const V4 r1 = roots(((u1y - u2z) - u0x) + one), f1 = half / r1;
    const V4 q1[4] = {(u1x + u0y) * f1, r1 / two, (u1z + u2y) * f1, (u2x - u0z) * f1};
    const V4 r2 = roots(((u2z - u0x) - u1y) + one), f2 = half / r2;
    const V4 q2[4] = {(u2x + u0z) * f2, (u2y + u1z) * f2, r2 / two, (u0y - u1x) * f2};
    const V4i second = u0x < u1y;
    const V4i third = u2z > pickLanes(second, u1y, u0x);
    V4 rotation[4];
    for (int c = 0; c < 4; c++) rotation[c] = pickLanes(positive, tq[c], pickLanes(third, q2[c], pickLanes(second, q1[c], q0[c])));

    const V4 scale[4] = {sx, sy, sz, zero};
    const V4 skew[4] = {kx, ky, kz, zero};
    const V4 translation[4] = {n[12], n[13], n[14], one};
    V4 rotations[4], scales[4], skews[4], translations[4], perspectives[4];
    simd::transposeLanes(rotation, rotations);
    simd::transposeLanes(scale, scales);
    simd::transposeLanes(skew, skews);
    simd::transposeLanes(translation, translations);
    simd::transposeLanes(perspective, perspectives);
    for (int k = 0; k < 4; k++) {
        DecomposedTransform& d = *out[k];
        d = DecomposedTransform();
        if (failed[k] != 0) continue;
        d.rotation = Float4::fromVector(rotations[k]);
        d.scale = Float4::fromVector(scales[k]);
        d.skew = Float4::fromVector(skews[k]);
        d.translation = Float4::fromVector(translations[k]);
        d.perspective = Float4::fromVector(perspectives[k]);
        d.flipped = flipped[k] != 0;
        d.valid = true;
    }
}

}  // namespace
#endif

void decomposeEach(const Float4x4* matrices, size_t count, DecomposedTransform* const* out) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) decomposeFour(matrices + i, out + i);
#endif
    for (; i < count; i++) *out[i] = DecomposedTransform(matrices[i]);
}

Float4x4 recomposeTransform(const Quaternion& q, const Float4& scale, const Float4& skew, const Float4& translation,
                            const Float4& perspective) {
    return recompose(q, scale, skew, translation, perspective);
}

DecomposedTransform blendDecomposedTransforms(const DecomposedTransform& a, const DecomposedTransform& b, float t,
                                              bool translation, bool rotation, bool scale, bool skew,
                                              bool perspective, bool angular) {
    DecomposedTransform out = b;
    // x, y, z blended; w stays a's.
    auto blend3 = [t](const Float4& from, const Float4& to) {
        Float4 v = lerp4(from, to, t);
        v.w = from.w;
        return v;
    };
    if (translation) out.translation = blend3(a.translation, b.translation);
    if (scale) out.scale = blend3(a.scale, b.scale);
    if (skew) out.skew = blend3(a.skew, b.skew);
    if (perspective) out.perspective = lerp4(a.perspective, b.perspective, t);
    if (rotation) {
        // The short way round: b or -b, whichever lies on a's side (-b also for a NaN dot).
        Quaternion target = dot4(a.rotation, b.rotation) > 0.0f ? b.rotation : -b.rotation;
        Quaternion q = lerp4(a.rotation, target, t);
        if (angular) {
            float c = dot4(a.rotation, target);
            c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
            float theta = approximateArcCos(c);
            float sinTheta = approximateSin(theta);
            // Along the arc: both ends weighted by the sine of their angle to the result, so
            // the rotation turns at an even rate (a quarter turn is an eighth at t = 0.5).
            if (sinTheta != 0.0f) {
                q = a.rotation * (sinOrKnown(theta * (1.0f - t), theta, sinTheta) / sinTheta) +
                    target * (sinOrKnown(theta * t, theta, sinTheta) / sinTheta);
            }
        }
        out.rotation = q / std::sqrt(dot4(q, q));
    }
    out.flipped = false;
    out.valid = true;
    return out;
}

void matchFlippedReading(DecomposedTransform& older, const DecomposedTransform& newer) {
    // A mirrored axis can be read as a half turn about any axis with the other two scales
    // negated; take the reading whose rotation lies closest to the newer one, so the blend
    // moves the scale through zero instead of spinning the object.
    const Float4 s = older.scale;
    const struct {
        Quaternion turn;
        Float4 scale;
    } readings[3] = {
        {Quaternion(halfTurn, 0.0f, 0.0f, 0.0f), Float4(s.x, -s.y, -s.z, s.w)},
        {Quaternion(0.0f, halfTurn, 0.0f, 0.0f), Float4(-s.x, s.y, -s.z, s.w)},
        {Quaternion(0.0f, 0.0f, halfTurn, 0.0f), Float4(-s.x, -s.y, s.z, s.w)},
    };
    Quaternion bestRotation = older.rotation;
    Float4 bestScale = older.scale;
    float bestScore = std::fabs(dot4(newer.rotation, older.rotation));
    for (const auto& reading : readings) {
        Quaternion q = quaternionProduct(older.rotation, reading.turn);
        float score = std::fabs(dot4(newer.rotation, q));
        if (score > bestScore) {
            bestScore = score;
            bestRotation = q;
            bestScale = reading.scale;
        }
    }
    older.rotation = bestRotation;
    older.scale = bestScale;
}

void TransformInterpolationState::updateTranslationMode(const Float4x4& previous, const Float4x4& current,
                                                        uint8_t mode) {
    if (mode == InterpolationAuto) {
        Float4 step = current.r[3] - previous.r[3];
        float lastLength = length3(lastTranslationStep);
        float stepLength = length3(step);
        float alignment = dot3(lastTranslationStep / std::max(1e-6f, lastLength), step / std::max(1e-6f, stepLength));
        float size = stepLength / std::max(1e-6f, alignment);
        interpolateTranslation = size < 5.0f || size / std::max(1e-6f, lastLength) < 10.0f;
        lastTranslationStep = step;
    } else {
        interpolateTranslation = mode == InterpolationOn;
        lastTranslationStep = Float4();
    }
}

void TransformInterpolationState::updateRotationModes(uint8_t rotationMode, uint8_t scaleMode, uint8_t skewMode) {
    interpolateScale = scaleMode == InterpolationOn;
    interpolateSkew = skewMode == InterpolationOn;
    if (rotationMode == InterpolationAuto) {
        interpolateRotation = true;
        if (scaleMode == InterpolationAuto) interpolateScale = true;
        if (skewMode == InterpolationAuto) interpolateSkew = true;
    } else {
        interpolateRotation = rotationMode == InterpolationOn;
    }
}

void TransformInterpolationState::updatePerspectiveMode(uint8_t mode) {
    interpolatePerspective = mode == InterpolationOn;
}

void TransformInterpolationState::pushTransform(const Float4x4& current, bool decompose) {
    uint8_t k = newest ^ 1;
    // In place: every part zero, then the split's parts where it stands (a failed split
    // writes none), as DecomposedTransform(current) has them.
    DecomposedTransform& slot = slots[k];
    slot = DecomposedTransform();
    if (decompose) {
        slot.valid = decomposeTransform(current, slot.rotation, slot.scale, slot.skew, slot.translation, slot.perspective,
                                        slot.flipped);
    }
    newest = k;
    decomposed = decompose;
}

void TransformInterpolationState::pushSplit(const DecomposedTransform& split) {
    newest ^= 1;
    slots[newest] = split;
    decomposed = true;
}

Float4x4 TransformInterpolationState::interpolate(float t, const Float4x4& previous, const Float4x4& current,
                                                  bool angular) const {
    if (!blendsSplits()) {
        return lerpMatrixParts(previous, current, interpolateTranslation, interpolateRotation, interpolatePerspective,
                               t);
    }
    DecomposedTransform older = slots[newest ^ 1];
    const DecomposedTransform& newer = slots[newest];
    if (older.flipped != newer.flipped) matchFlippedReading(older, newer);
    return recomposeTransform(blendDecomposedTransforms(older, newer, t, interpolateTranslation, interpolateRotation,
                                                        interpolateScale, interpolateSkew, interpolatePerspective,
                                                        angular));
}

namespace {

// blendDecomposedTransforms of one pair of splits, recomposed, at one weight after another:
// what the splits alone decide (the rotation's target, the angle between the two rotations
// and its sine) worked out once for all of them. Each result is the blend's and the
// recomposition's, operation for operation.
class SplitBlend {
public:
    SplitBlend(const DecomposedTransform& older, const DecomposedTransform& newer, const TransformInterpolationState& s,
               bool angular)
        : a(older), b(newer), translation(s.interpolateTranslation), rotation(s.interpolateRotation),
          scale(s.interpolateScale), skew(s.interpolateSkew), perspective(s.interpolatePerspective), angular(angular) {
        if (!rotation) return;
        target = dot4(a.rotation, b.rotation) > 0.0f ? b.rotation : -b.rotation;
        if (!angular) return;
        float c = dot4(a.rotation, target);
        c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
        theta = approximateArcCos(c);
        sinTheta = approximateSin(theta);
    }

    Float4x4 at(float t) const {
        auto blend3 = [t](const Float4& from, const Float4& to) {
            Float4 v = lerp4(from, to, t);
            v.w = from.w;
            return v;
        };
        Quaternion q = b.rotation;
        if (rotation) {
            q = lerp4(a.rotation, target, t);
            if (angular && sinTheta != 0.0f) {
                // At half weight both ends' angles are one number: its sine is taken once.
                const float from = theta * (1.0f - t), to = theta * t;
                const float sinFrom = sinOrKnown(from, theta, sinTheta);
                const float sinTo = std::bit_cast<uint32_t>(to) == std::bit_cast<uint32_t>(from) ? sinFrom
                                                                                                  : sinOrKnown(to, theta, sinTheta);
                q = a.rotation * (sinFrom / sinTheta) + target * (sinTo / sinTheta);
            }
            q = q / std::sqrt(dot4(q, q));
        }
        return recompose(q, scale ? blend3(a.scale, b.scale) : b.scale, skew ? blend3(a.skew, b.skew) : b.skew,
                         translation ? blend3(a.translation, b.translation) : b.translation,
                         perspective ? lerp4(a.perspective, b.perspective, t) : b.perspective);
    }

private:
    const DecomposedTransform& a;
    const DecomposedTransform& b;
    bool translation, rotation, scale, skew, perspective, angular;
    Quaternion target;
    float theta = 0.0f, sinTheta = 0.0f;
};

}  // namespace

namespace {

// The decomposed way of interpolateTwice: both weights from one pair of splits.
void blendSplitsTwice(const TransformInterpolationState& s, float t0, float t1, bool angular, Float4x4& out0,
                      Float4x4& out1) {
    const DecomposedTransform& newer = s.slots[s.newest];
    const DecomposedTransform& older = s.slots[s.newest ^ 1];
    const auto both = [&](const DecomposedTransform& from) {
        const SplitBlend blend(from, newer, s, angular);
        out0 = blend.at(t0);
        // The same weight twice is the same transform.
        out1 = std::bit_cast<uint32_t>(t1) == std::bit_cast<uint32_t>(t0) ? out0 : blend.at(t1);
    };
    if (older.flipped == newer.flipped) return both(older);
    // Only one of the two mirrored: the older split re-read once, for both weights.
    DecomposedTransform reread = older;
    matchFlippedReading(reread, newer);
    both(reread);
}

#if defined(__SSE2__)
// std::trunc on each lane with SSE2 alone: below 2^23 in magnitude through the integer
// conversion, the sign put back so that a small negative gives -0; from 2^23 up every float is
// whole already, and an infinity or a NaN is its own truncation.
[[gnu::always_inline]] inline V4 truncated(V4 v) {
    const V4 big{8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f};
    const V4i small = magnitudes(v) < big;
    const V4 whole = std::bit_cast<V4>(
        std::bit_cast<V4i>(_mm_cvtepi32_ps(_mm_cvttps_epi32(std::bit_cast<__m128>(v)))) |
        (std::bit_cast<V4i>(v) & INT32_MIN));
    return pickLanes(small, whole, v);
}

[[gnu::always_inline]] inline V4 splat(float s) { return V4{s, s, s, s}; }

// approximateArcCos on each lane.
[[gnu::always_inline]] inline V4 arcCosFour(V4 c) {
    const V4 x = magnitudes(c);
    const V4 poly =
        splat(1.5707964f) +
        x * (splat(-0.21453293f) +
             x * (splat(0.08797309f) + x * (splat(-0.045130268f) + x * (splat(0.019467467f) - splat(0.0043601324f) * x))));
    const V4 result = roots(splat(1.0f) - x) * poly;
    return pickLanes(c < V4{}, splat(pi) - result, result);
}

// approximateSin on each lane, its two folds taken one after the other as there.
[[gnu::always_inline]] inline V4 sinFour(V4 x) {
    const V4 turns = x / splat(twoPi);
    V4 whole = truncated(turns);
    whole = pickLanes(truncated((turns - whole) * splat(1.9999999f)) == splat(1.0f), whole + splat(1.0f), whole);
    x = x - whole * splat(twoPi);
    x = pickLanes(x < splat(-halfPi), splat(-pi) - x, x);
    x = pickLanes(x > splat(halfPi), splat(pi) - x, x);
    const V4 x2 = x * x;
    return x * (splat(1.0f) + x2 * (splat(-0.16665578f) + x2 * (splat(0.008310938f) - splat(0.00018447748f) * x2)));
}

// Parts x, y, z, w of four Float4s, one in each lane.
struct Lanes {
    V4 c[4];
};
[[gnu::always_inline]] inline Lanes lanesOf(const Float4& p0, const Float4& p1, const Float4& p2, const Float4& p3) {
    const V4 in[4] = {p0.vec(), p1.vec(), p2.vec(), p3.vec()};
    Lanes out;
    simd::transposeLanes(in, out.c);
    return out;
}

// SplitBlend of four pairs of splits, one pair in each lane: every step of the one-pair form
// on whole vectors in its order, both ways taken where that form branches (a flag, the short
// way round, a zero sine) and each lane keeping the one its own values pick.
class SplitBlendFour {
public:
    SplitBlendFour(const DecomposedTransform* const (&a)[4], const DecomposedTransform* const (&b)[4],
                   const TransformInterpolationState* const (&s)[4], bool angular) {
        const auto lanes = [&](const DecomposedTransform* const (&d)[4], Float4 DecomposedTransform::*part) {
            return lanesOf((*d[0]).*part, (*d[1]).*part, (*d[2]).*part, (*d[3]).*part);
        };
        const auto mask = [&](bool TransformInterpolationState::*flag) {
            return Flag{V4i{s[0]->*flag ? -1 : 0, s[1]->*flag ? -1 : 0, s[2]->*flag ? -1 : 0, s[3]->*flag ? -1 : 0}};
        };
        const auto parts = [&](Float4 DecomposedTransform::*part, Part* out, int count) {
            const Lanes from = lanes(a, part), to = lanes(b, part);
            for (int i = 0; i < count; i++) out[i] = Part{from.c[i], to.c[i] - from.c[i], to.c[i]};
        };
        parts(&DecomposedTransform::scale, scaleParts, 3);
        parts(&DecomposedTransform::skew, skewParts, 3);
        parts(&DecomposedTransform::translation, translationParts, 3);
        parts(&DecomposedTransform::perspective, perspectiveParts, 4);
        translation = mask(&TransformInterpolationState::interpolateTranslation);
        rotation = mask(&TransformInterpolationState::interpolateRotation);
        scale = mask(&TransformInterpolationState::interpolateScale);
        skew = mask(&TransformInterpolationState::interpolateSkew);
        perspective = mask(&TransformInterpolationState::interpolatePerspective);

        const Lanes p = lanes(a, &DecomposedTransform::rotation), q = lanes(b, &DecomposedTransform::rotation);
        const V4i shortWay = ((p.c[0] * q.c[0] + p.c[1] * q.c[1]) + (p.c[2] * q.c[2] + p.c[3] * q.c[3])) > V4{};
        V4 target[4];
        for (int i = 0; i < 4; i++) {
            target[i] = pickLanes(shortWay, q.c[i], negated(q.c[i]));
            rotationParts[i] = Part{p.c[i], target[i] - p.c[i], q.c[i]};
            targets[i] = target[i];
        }
        V4 c = (p.c[0] * target[0] + p.c[1] * target[1]) + (p.c[2] * target[2] + p.c[3] * target[3]);
        c = pickLanes(c < splat(-1.0f), splat(-1.0f), pickLanes(c > splat(1.0f), splat(1.0f), c));
        theta = arcCosFour(c);
        sinTheta = sinFour(theta);
        arc = Flag{angular ? sinTheta != V4{} : V4i{}};
    }

    // Element i of the four results in e[i].
    void at(float weight, V4 (&e)[16]) const {
        const V4 t = splat(weight);
        const V4 zero{}, one = splat(1.0f);

        V4 q[4];
        if (rotation.none()) {
            for (int i = 0; i < 4; i++) q[i] = rotationParts[i].to;
        } else {
            for (int i = 0; i < 4; i++) q[i] = rotationParts[i].at(t);
            if (!arc.none()) {
                const V4 from = theta * (one - t), to = theta * t;
                const V4 sineFrom = sineOf(from);
                // At half weight both ends' angles are one number.
                const V4 sineTo = allBits(to, from) ? sineFrom : sineOf(to);
                const V4 sinFrom = sineFrom / sinTheta, sinTo = sineTo / sinTheta;
                for (int i = 0; i < 4; i++) q[i] = arc.pick(rotationParts[i].from * sinFrom + targets[i] * sinTo, q[i]);
            }
            const V4 length = roots((q[0] * q[0] + q[1] * q[1]) + (q[2] * q[2] + q[3] * q[3]));
            for (int i = 0; i < 4; i++) q[i] = rotation.pick(q[i] / length, rotationParts[i].to);
        }

        const auto blended = [&t](const Flag& flag, const Part& part) {
            return flag.none() ? part.to : flag.pick(part.at(t), part.to);
        };
        const V4 sx = blended(scale, scaleParts[0]), sy = blended(scale, scaleParts[1]), sz = blended(scale, scaleParts[2]);
        const V4 kx = blended(skew, skewParts[0]), ky = blended(skew, skewParts[1]), kz = blended(skew, skewParts[2]);
        const V4 tx = blended(translation, translationParts[0]), ty = blended(translation, translationParts[1]),
                 tz = blended(translation, translationParts[2]);
        const V4 px = blended(perspective, perspectiveParts[0]), py = blended(perspective, perspectiveParts[1]),
                 pz = blended(perspective, perspectiveParts[2]), pw = blended(perspective, perspectiveParts[3]);

        // recompose, element by element: rows (1, 0, 0, px), (0, 1, 0, py), (0, 0, 1, pz) and
        // (0, 0, 0, pw) taken through the translation, the rotation, the skew and the scale,
        // each product and sum of the one-transform form as it stands (a zero times an
        // infinity is a NaN, and a zero's sign follows).
        const V4 zx = zero * tx, zy = zero * ty, zz = zero * tz;
        e[12] = ((one * tx + zy) + zz) + zero;
        e[13] = ((zx + one * ty) + zz) + zero;
        e[14] = ((zx + zy) + one * tz) + zero;
        e[15] = ((px * tx + py * ty) + pz * tz) + pw;

        const V4 xx = q[0] * q[0], yy = q[1] * q[1], zq = q[2] * q[2];
        const V4 xy = q[0] * q[1], xz = q[0] * q[2], yz = q[1] * q[2];
        const V4 wx = q[3] * q[0], wy = q[3] * q[1], wz = q[3] * q[2];
        const V4 two = splat(2.0f);
        const V4 rot[3][3] = {
            {one - two * (yy + zq), two * (xy + wz), two * (xz - wy)},
            {two * (xy - wz), one - two * (xx + zq), two * (yz + wx)},
            {two * (xz + wy), two * (yz - wx), one - two * (xx + yy)},
        };
        V4 rows[3][4];
        for (int i = 0; i < 3; i++) {
            const V4 r0 = rot[i][0], r1 = rot[i][1], r2 = rot[i][2];
            const V4 z0 = zero * r0, z1 = zero * r1, z2 = zero * r2;
            rows[i][0] = (one * r0 + z1) + z2;
            rows[i][1] = (z0 + one * r1) + z2;
            rows[i][2] = (z0 + z1) + one * r2;
            rows[i][3] = (px * r0 + py * r1) + pz * r2;
        }
        // A lane whose shear factor is zero keeps its row.
        const auto shear = [](V4 k, V4(&into)[4], const V4(&by)[4]) {
            const Flag nonzero{k != V4{}};
            if (nonzero.none()) return;
            for (int j = 0; j < 4; j++) into[j] = nonzero.pick(into[j] + by[j] * k, into[j]);
        };
        shear(kx, rows[2], rows[1]);
        shear(ky, rows[2], rows[0]);
        shear(kz, rows[1], rows[0]);
        const V4 scales[3] = {sx, sy, sz};
        for (int i = 0; i < 3; i++) {
            e[i * 4 + 0] = rows[i][0] * scales[i];
            e[i * 4 + 1] = rows[i][1] * scales[i];
            e[i * 4 + 2] = rows[i][2] * scales[i];
            e[i * 4 + 3] = rows[i][3] * scales[i];
        }
    }

private:
    // A flag's lanes, and which of them are set (one bit a lane).
    struct Flag {
        V4i lanes{};
        int set = 0;
        Flag() = default;
        explicit Flag(V4i mask) : lanes(mask), set(_mm_movemask_ps(std::bit_cast<__m128>(mask))) {}
        bool none() const { return set == 0; }
        // yes where the flag is set, no elsewhere; no choice made where all lanes agree.
        V4 pick(V4 yes, V4 no) const { return set == 0xF ? yes : pickLanes(lanes, yes, no); }
    };
    // One lane vector of a part: the older value, the step to the newer (or the rotation's
    // target) and the newer value. at(t) is lerp4's from + (to - from) * t.
    struct Part {
        V4 from, step, to;
        V4 at(V4 t) const { return from + step * t; }
    };

    static bool allBits(V4 a, V4 b) {
        return _mm_movemask_ps(std::bit_cast<__m128>(std::bit_cast<V4i>(a) == std::bit_cast<V4i>(b))) == 0xF;
    }
    // sinOrKnown on each lane: its shortcuts (the angle itself, +0) give what the sine itself
    // gives, so they are taken only where every lane may take them.
    V4 sineOf(V4 x) const {
        if (allBits(x, theta)) return sinTheta;
        if (allBits(x, V4{})) return V4{};
        return sinFour(x);
    }

    Part rotationParts[4], scaleParts[3], skewParts[3], translationParts[3], perspectiveParts[4];
    V4 targets[4];
    Flag translation, rotation, scale, skew, perspective, arc;
    V4 theta, sinTheta;
};

// Element i of four matrices in e[i] back to the four matrices.
void storeFour(const V4 (&e)[16], Float4x4* const (&out)[4]) {
    Float4x4* const o0 = out[0];
    Float4x4* const o1 = out[1];
    Float4x4* const o2 = out[2];
    Float4x4* const o3 = out[3];
    for (int row = 0; row < 4; row++) {
        V4 rows[4];
        simd::transposeLanes(&e[row * 4], rows);
        o0->r[row] = Float4::fromVector(rows[0]);
        o1->r[row] = Float4::fromVector(rows[1]);
        o2->r[row] = Float4::fromVector(rows[2]);
        o3->r[row] = Float4::fromVector(rows[3]);
    }
}
#endif

}  // namespace

void TransformInterpolationState::interpolateTwice(float t0, float t1, const Float4x4& previous, const Float4x4& current,
                                                   bool angular, Float4x4& out0, Float4x4& out1) const {
    if (!blendsSplits()) {
        out0 = lerpMatrixParts(previous, current, interpolateTranslation, interpolateRotation, interpolatePerspective, t0);
        out1 = lerpMatrixParts(previous, current, interpolateTranslation, interpolateRotation, interpolatePerspective, t1);
        return;
    }
    blendSplitsTwice(*this, t0, t1, angular, out0, out1);
}

void interpolateSplitsTwice(const TransformInterpolationState* const* states, size_t count, float t0, float t1,
                            bool angular, Float4x4* const* out0, Float4x4* const* out1) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const TransformInterpolationState* const s[4] = {states[i], states[i + 1], states[i + 2], states[i + 3]};
        // Only a lane whose older split alone is mirrored (or the newer alone) re-reads it, into
        // its own place here: the others are read where they stand.
        union Reread {
            Reread() {}
            DecomposedTransform split;
        } reread[4];
        const DecomposedTransform* a[4];
        const DecomposedTransform* b[4];
        for (int k = 0; k < 4; k++) {
            const DecomposedTransform& newer = s[k]->slots[s[k]->newest];
            const DecomposedTransform& older = s[k]->slots[s[k]->newest ^ 1];
            b[k] = &newer;
            a[k] = &older;
            if (older.flipped != newer.flipped) {
                DecomposedTransform* split = new (&reread[k].split) DecomposedTransform(older);
                matchFlippedReading(*split, newer);
                a[k] = split;
            }
        }
        const SplitBlendFour blend(a, b, s, angular);
        V4 e[16];
        blend.at(t0, e);
        storeFour(e, {out0[i], out0[i + 1], out0[i + 2], out0[i + 3]});
        Float4x4* const second[4] = {out1[i], out1[i + 1], out1[i + 2], out1[i + 3]};
        if (std::bit_cast<uint32_t>(t1) == std::bit_cast<uint32_t>(t0)) {
            for (int k = 0; k < 4; k++) *second[k] = *out0[i + k];
        } else {
            blend.at(t1, e);
            storeFour(e, second);
        }
    }
#endif
    for (; i < count; i++) blendSplitsTwice(*states[i], t0, t1, angular, *out0[i], *out1[i]);
}

}  // namespace Prism
