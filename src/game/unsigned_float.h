#pragma once
// Floats turned into unsigned words as the game's code does it (colours, alphas, light
// intensities): values from 2^31 up lose 2^31 first and get bit 31 back; below that the
// truncation toward zero of the shared conversions, so NaN and the infinities give the
// indefinite value like every other conversion of game code.
#include <cstdint>

#include "recomp/float_conv.h"

namespace game {

inline uint32_t to_unsigned_word(float f) {
    constexpr float kHalf = 2147483648.0f;
    if (f >= kHalf) return static_cast<uint32_t>(recomp::trunc_w_s(f - kHalf)) | 0x80000000u;
    return static_cast<uint32_t>(recomp::trunc_w_s(f));
}
inline uint32_t to_unsigned_word(double d) {
    constexpr double kHalf = 2147483648.0;
    if (d >= kHalf) return static_cast<uint32_t>(recomp::trunc_w_d(d - kHalf)) | 0x80000000u;
    return static_cast<uint32_t>(recomp::trunc_w_d(d));
}
// The low byte of that word.
inline uint8_t to_unsigned_byte(float f) { return static_cast<uint8_t>(to_unsigned_word(f)); }

}  // namespace game
