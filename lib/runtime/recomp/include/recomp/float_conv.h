#pragma once
#include <cmath>
#include <cstdint>

// Float-to-integer conversions with the console's answers. The console's conversion
// instructions, with the invalid-operation trap off, give the largest positive value for
// NaN and for anything out of range; in range they round as the instruction says (the
// trunc forms toward zero).
namespace recomp {

inline int32_t trunc_w_s(float f) {
    if (std::isnan(f) || f >= 2147483648.0f || f < -2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(f);
}
inline int32_t trunc_w_d(double d) {
    if (std::isnan(d) || d >= 2147483648.0 || d <= -2147483649.0) return INT32_MAX;
    return static_cast<int32_t>(d);
}
inline int64_t trunc_l_s(float f) {
    if (std::isnan(f) || f >= 9223372036854775808.0f || f < -9223372036854775808.0f) return INT64_MAX;
    return static_cast<int64_t>(f);
}
inline int64_t trunc_l_d(double d) {
    if (std::isnan(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return INT64_MAX;
    return static_cast<int64_t>(d);
}

}  // namespace recomp
