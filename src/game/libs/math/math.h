#pragma once
// The console's single-precision maths library.
//   trig.cpp         sinf, cosf, sqrtf (their polynomials are below, for the runs of calls
//                    that compute them in place: TrigRun)
//   matrix.cpp       guNormalize, identity, product, point transform, float <-> fixed point,
//                    rotation (roll, pitch, heading), alignment, scale, translation
//   view.cpp         guLookAtReflectF/guLookAtReflect, guPerspectiveF/guPerspective
// Float matrices: 16 floats, [row][column] at +16*row + 4*column, points as row vectors.
// Fixed-point matrices: signed 16.16, integer halves in the first 32 bytes, fractions after.
#include <cmath>

#include "recomp/context.h"
#include "recomp/float_conv.h"
#include "recomp/memory.h"
#include "memory/libs.h"
#include "memory/prelude.h"

namespace game {

GAME_FUNC(sinf);   // f12 -> f0
GAME_FUNC(cosf);   // f12 -> f0
GAME_FUNC(sqrtf);  // f12 -> f0

GAME_FUNC(guNormalize);    // (float* x, float* y, float* z)
GAME_FUNC(guMtxIdentF);    // (mf)
GAME_FUNC(guMtxIdent);     // (m)
GAME_FUNC(guMtxCatF);      // (a, b, result)
GAME_FUNC(guMtxXFMF);      // (mf, x, y, z, ox*, oy*, oz*)
GAME_FUNC(guMtxF2L);       // (mf, m)
GAME_FUNC(guMtxL2F);       // (mf, m)
GAME_FUNC(guRotateRPYF);   // (mf, r, p, h) degrees
GAME_FUNC(guRotateRPY);    // (m, r, p, h)
GAME_FUNC(guAlignF);       // (mf, a, x, y, z)
GAME_FUNC(guAlign);        // (m, a, x, y, z)
GAME_FUNC(guScaleF);       // (mf, x, y, z)
GAME_FUNC(guScale);        // (m, x, y, z)
GAME_FUNC(guTranslateF);   // (mf, x, y, z)
GAME_FUNC(guTranslate);    // (m, x, y, z)

GAME_FUNC(guLookAtReflectF);  // (mf, lookat, eye xyz, at xyz, up xyz)
GAME_FUNC(guLookAtReflect);   // (m, lookat, eye xyz, at xyz, up xyz)
GAME_FUNC(guPerspectiveF);    // (mf, u16* norm or 0, fovy, aspect, near, far, scale)
GAME_FUNC(guPerspective);     // (m, u16* norm or 0, fovy, aspect, near, far, scale)

// guMtxF2L(mf, m) computed in place, for callers that have made sure it is not patched.
void mtx_f2l(uint8_t* rdram, uint32_t mf, uint32_t m);

// The address of a float matrix's element at [row][col].
inline uint32_t mf_element(uint32_t mf, int row, int col) { return mf + 16u * row + 4u * col; }

// Native helpers for game code: one float through the game function in f12, result f0.
inline float call_float_fn(uint8_t* rdram, recomp_context* ctx, GameFunction f, float x) {
    recomp::set_fpr_float(ctx, 12, x);
    f(rdram, ctx);
    return recomp::fpr_float(ctx, 0);
}
// sqrtf, the one most called, computed in place (the same registers left behind) while nothing
// (a mod's jump, a test double) is patched in its place, else called.
inline float call_sqrtf(uint8_t* rdram, recomp_context* ctx, float x) {
    if (!abi::unpatched(sqrtf)) return call_float_fn(rdram, ctx, sqrtf, x);
    recomp::set_fpr_float(ctx, 12, x);
    const float r = __builtin_sqrtf(x);
    recomp::set_fpr_float(ctx, 0, r);
    return r;
}


// sinf and cosf: double-precision polynomials on constants that lie in game data. A mod may
// change those, so they are read afresh for every call, or once for a run of calls that write
// no console memory in between (TrigRun below); the rare results (NaN, too large) are read
// when they are given.
struct SinConstants {
    double c1, c2, c3, c4, rpi, pihi, pilo, round_up, round_down;
};
struct CosConstants {
    double c1, c2, c3, c4, rpi, pihi, pilo, half, half_again;
};
namespace trig_detail {
// recomp::load_f64 in one 8-byte read: the high word lies at the address, the low word after
// it, so the two host-order words of the read change places.
inline double load_f64(uint8_t* rdram, uint32_t a) {
    uint64_t u;
    __builtin_memcpy(&u, &recomp::mem_u32(rdram, a), 8);
    u = (u << 32) | (u >> 32);
    double d;
    __builtin_memcpy(&d, &u, 8);
    return d;
}
}  // namespace trig_detail

inline SinConstants load_sin_constants(uint8_t* rdram) {
    using trig_detail::load_f64;
    return {load_f64(rdram, mem::sin_c1),        load_f64(rdram, mem::sin_c2),       load_f64(rdram, mem::sin_c3),
            load_f64(rdram, mem::sin_c4),        load_f64(rdram, mem::sin_inverse_pi), load_f64(rdram, mem::sin_pi_high),
            load_f64(rdram, mem::sin_pi_low),    load_f64(rdram, mem::sin_round_up), load_f64(rdram, mem::sin_round_down)};
}
inline CosConstants load_cos_constants(uint8_t* rdram) {
    using trig_detail::load_f64;
    return {load_f64(rdram, mem::cos_c1),        load_f64(rdram, mem::cos_c2),       load_f64(rdram, mem::cos_c3),
            load_f64(rdram, mem::cos_c4),        load_f64(rdram, mem::cos_inverse_pi), load_f64(rdram, mem::cos_pi_high),
            load_f64(rdram, mem::cos_pi_low),    load_f64(rdram, mem::cos_half),     load_f64(rdram, mem::cos_half_again)};
}

namespace trig_detail {
inline uint32_t bits_of(float f) {
    uint32_t b;
    __builtin_memcpy(&b, &f, 4);
    return b;
}
template <typename K>
inline float poly(const K& k, double t) {
    const double s = t * t;
    return static_cast<float>(t + (t * s) * (k.c1 + s * (k.c2 + s * (k.c3 + s * k.c4))));
}
}  // namespace trig_detail

inline float sin_with(uint8_t* rdram, const SinConstants& c, float x) {
    const uint32_t k = (trig_detail::bits_of(x) >> 22) & 0x1FF;
    if (k < 255) {
        if (k < 230) return x;
        return trig_detail::poly(c, x);
    }
    if (k < 310) {
        const double q = static_cast<double>(x) * c.rpi;
        const int32_t n = q >= 0.0 ? recomp::trunc_w_d(q + c.round_up) : recomp::trunc_w_d(q - c.round_down);
        const double dn = n;
        const double t = (static_cast<double>(x) - dn * c.pihi) - dn * c.pilo;
        const float r = trig_detail::poly(c, t);
        return (n & 1) ? -r : r;
    }
    if (std::isnan(x)) return recomp::load_f32(rdram, mem::trig_nan_result);
    return recomp::load_f32(rdram, mem::sin_large_result);
}

inline float cos_with(uint8_t* rdram, const CosConstants& c, float x) {
    if (((trig_detail::bits_of(x) >> 23) & 0xFF) >= 155) {
        if (std::isnan(x)) return recomp::load_f32(rdram, mem::trig_nan_result);
        return recomp::load_f32(rdram, mem::cos_large_result);
    }
    const double h3 = c.half;
    const double a = std::fabs(static_cast<double>(x));
    const double q = a * c.rpi + h3;
    const int32_t n = q >= 0.0 ? recomp::trunc_w_d(q + h3) : recomp::trunc_w_d(q - h3);
    const double d = static_cast<double>(n) - c.half_again;
    const double t = (a - d * c.pihi) - d * c.pilo;
    const float r = trig_detail::poly(c, t);
    return (n & 1) ? -r : r;
}

// sinf and cosf for a run of calls with no console-memory write between them (the angles of
// one matrix): computed in place on constants read once, leaving f12 and f0 as each call
// does, while neither function is patched; otherwise each is called.
class TrigRun {
public:
    TrigRun(uint8_t* rdram, recomp_context* ctx) : TrigRun(rdram, ctx, abi::unpatched({sinf, cosf})) {}
    // For callers that have asked abi::unpatched({sinf, cosf}) once for many runs.
    TrigRun(uint8_t* rdram, recomp_context* ctx, bool unpatched) : rdram_(rdram), ctx_(ctx), native_(unpatched) {
        if (native_) {
            sin_ = load_sin_constants(rdram);
            cos_ = load_cos_constants(rdram);
        }
    }
    float sin(float x) { return native_ ? in_place(x, sin_with(rdram_, sin_, x)) : call_float_fn(rdram_, ctx_, sinf, x); }
    float cos(float x) { return native_ ? in_place(x, cos_with(rdram_, cos_, x)) : call_float_fn(rdram_, ctx_, cosf, x); }

private:
    float in_place(float x, float r) {
        recomp::set_fpr_float(ctx_, 12, x);
        recomp::set_fpr_float(ctx_, 0, r);
        return r;
    }
    uint8_t* rdram_;
    recomp_context* ctx_;
    bool native_;
    SinConstants sin_{};
    CosConstants cos_{};
};

}  // namespace game
