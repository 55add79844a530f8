// sinf, cosf and sqrtf: double-precision polynomials on constants that lie in game data.
#include <cmath>
#include <cstring>

#include "memory/prelude.h"
#include "memory/libs.h"
#include "libs/math/math.h"
#include "recomp/float_conv.h"

namespace game {
namespace {

uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

struct TrigConstants {
    double c1, c2, c3, c4, rpi, pihi, pilo;
};

float poly(const TrigConstants& k, double t) {
    const double s = t * t;
    return static_cast<float>(t + (t * s) * (k.c1 + s * (k.c2 + s * (k.c3 + s * k.c4))));
}

float sin_body(uint8_t* rdram, float x) {
    using recomp::load_f64;
    const uint32_t k = (bits_of(x) >> 22) & 0x1FF;
    const TrigConstants c{load_f64(rdram, mem::sin_c1),         load_f64(rdram, mem::sin_c2),
                          load_f64(rdram, mem::sin_c3),         load_f64(rdram, mem::sin_c4),
                          load_f64(rdram, mem::sin_inverse_pi), load_f64(rdram, mem::sin_pi_high),
                          load_f64(rdram, mem::sin_pi_low)};
    if (k < 255) {
        if (k < 230) return x;
        return poly(c, x);
    }
    if (k < 310) {
        const double q = static_cast<double>(x) * c.rpi;
        const int32_t n = q >= 0.0 ? recomp::trunc_w_d(q + load_f64(rdram, mem::sin_round_up))
                                   : recomp::trunc_w_d(q - load_f64(rdram, mem::sin_round_down));
        const double dn = n;
        const double t = (static_cast<double>(x) - dn * c.pihi) - dn * c.pilo;
        const float r = poly(c, t);
        return (n & 1) ? -r : r;
    }
    if (std::isnan(x)) return recomp::load_f32(rdram, mem::trig_nan_result);
    return recomp::load_f32(rdram, mem::sin_large_result);
}

float cos_body(uint8_t* rdram, float x) {
    using recomp::load_f64;
    if (((bits_of(x) >> 23) & 0xFF) >= 155) {
        if (std::isnan(x)) return recomp::load_f32(rdram, mem::trig_nan_result);
        return recomp::load_f32(rdram, mem::cos_large_result);
    }
    const TrigConstants c{load_f64(rdram, mem::cos_c1),         load_f64(rdram, mem::cos_c2),
                          load_f64(rdram, mem::cos_c3),         load_f64(rdram, mem::cos_c4),
                          load_f64(rdram, mem::cos_inverse_pi), load_f64(rdram, mem::cos_pi_high),
                          load_f64(rdram, mem::cos_pi_low)};
    const double h3 = load_f64(rdram, mem::cos_half);
    const double a = std::fabs(static_cast<double>(x));
    const double q = a * c.rpi + h3;
    const int32_t n = q >= 0.0 ? recomp::trunc_w_d(q + h3) : recomp::trunc_w_d(q - h3);
    const double d = static_cast<double>(n) - load_f64(rdram, mem::cos_half_again);
    const double t = (a - d * c.pihi) - d * c.pilo;
    const float r = poly(c, t);
    return (n & 1) ? -r : r;
}

}  // namespace

GAME_FUNC(sinf) { recomp::set_fpr_float(ctx, 0, sin_body(rdram, recomp::fpr_float(ctx, 12))); }

GAME_FUNC(cosf) { recomp::set_fpr_float(ctx, 0, cos_body(rdram, recomp::fpr_float(ctx, 12))); }

GAME_FUNC(sqrtf) { recomp::set_fpr_float(ctx, 0, __builtin_sqrtf(recomp::fpr_float(ctx, 12))); }

}  // namespace game
