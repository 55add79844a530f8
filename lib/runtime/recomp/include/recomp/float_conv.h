#pragma once
#include <cstdint>

// Float-to-integer conversions of game code, truncating toward zero: one family, one rule. NaN,
// infinities and values outside the target's range give the integer indefinite value,
// 0x80000000 (0x8000000000000000 for 64-bit): the answer the game's drawing code is known to
// meet, and so the one every game conversion gives.
namespace recomp {

#if defined(__SSE2__) && defined(__x86_64__)
// The processor's truncating conversions already give the indefinite value for NaN, the
// infinities and every value out of range, so each conversion is the one instruction, without
// a range test in front (the game converts in its hottest loops: cells, grid lines, matrices).
// Written as assembly: the compiler folds its own conversion builtins on constants with
// saturating answers (2147483647 for 3e9), not the instruction's.
inline int32_t trunc_w_s(float f) {
    int32_t r;
    __asm__("cvttss2si %1, %0" : "=r"(r) : "xm"(f));
    return r;
}
inline int32_t trunc_w_d(double d) {
    int32_t r;
    __asm__("cvttsd2si %1, %0" : "=r"(r) : "xm"(d));
    return r;
}
inline int64_t trunc_l_s(float f) {
    int64_t r;
    __asm__("cvttss2si %1, %0" : "=r"(r) : "xm"(f));
    return r;
}
inline int64_t trunc_l_d(double d) {
    int64_t r;
    __asm__("cvttsd2si %1, %0" : "=r"(r) : "xm"(d));
    return r;
}
#else
inline int32_t trunc_w_s(float f) {
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
}
inline int32_t trunc_w_d(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}
inline int64_t trunc_l_s(float f) {
    if (!(f >= -9223372036854775808.0f && f < 9223372036854775808.0f)) return INT64_MIN;
    return static_cast<int64_t>(f);
}
inline int64_t trunc_l_d(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(d);
}
#endif
// trunc_w_s of four floats at once, for matrices converted row by row. The vector unit's
// truncation gives the same indefinite value for NaN and out-of-range inputs.
inline void trunc_w_s4(const float in[4], int32_t out[4]) {
#if defined(__SSE2__)
    typedef float Floats __attribute__((vector_size(16)));
    typedef int Ints __attribute__((vector_size(16)));
    Floats v;
    __builtin_memcpy(&v, in, 16);
    const Ints r = __builtin_ia32_cvttps2dq(v);
    __builtin_memcpy(out, &r, 16);
#else
    for (int i = 0; i < 4; i++) out[i] = trunc_w_s(in[i]);
#endif
}

// The other roundings of the same family: to nearest with halfway cases away from zero
// (round), toward plus infinity (ceil), toward minus infinity (floor), and the current rounding
// mode (cvt). Each rounds first and then applies the truncating rule above, so a value that
// rounds out of range, NaN and the infinities give the indefinite value too (never the host's
// 64-bit `long` result cut to 32 bits).
inline int32_t round_w_s(float f) { return trunc_w_s(__builtin_roundf(f)); }
inline int32_t round_w_d(double d) { return trunc_w_d(__builtin_round(d)); }
inline int64_t round_l_s(float f) { return trunc_l_s(__builtin_roundf(f)); }
inline int64_t round_l_d(double d) { return trunc_l_d(__builtin_round(d)); }
inline int32_t ceil_w_s(float f) { return trunc_w_s(__builtin_ceilf(f)); }
inline int32_t ceil_w_d(double d) { return trunc_w_d(__builtin_ceil(d)); }
inline int64_t ceil_l_s(float f) { return trunc_l_s(__builtin_ceilf(f)); }
inline int64_t ceil_l_d(double d) { return trunc_l_d(__builtin_ceil(d)); }
inline int32_t floor_w_s(float f) { return trunc_w_s(__builtin_floorf(f)); }
inline int32_t floor_w_d(double d) { return trunc_w_d(__builtin_floor(d)); }
inline int64_t floor_l_s(float f) { return trunc_l_s(__builtin_floorf(f)); }
inline int64_t floor_l_d(double d) { return trunc_l_d(__builtin_floor(d)); }
inline int32_t cvt_w_s(float f) { return trunc_w_s(__builtin_nearbyintf(f)); }
inline int32_t cvt_w_d(double d) { return trunc_w_d(__builtin_nearbyint(d)); }
inline int64_t cvt_l_s(float f) { return trunc_l_s(__builtin_nearbyintf(f)); }
inline int64_t cvt_l_d(double d) { return trunc_l_d(__builtin_nearbyint(d)); }

}  // namespace recomp
