#include "framebuffers/pixel_conversions.h"

namespace Prism {

using simd::V4;
using simd::V4i;

Float4 decodeRGBA16(uint16_t pixel) {
    const V4i v = {pixel, pixel, pixel, pixel};
    V4i c = (v >> V4i{11, 6, 1, 0}) & 0x1F;
    c = (c << 3) | (c >> 2);
    Float4 out = Float4::fromVector(__builtin_convertvector(c, V4) / 255.0f);
    out.w = static_cast<float>(pixel & 1u);
    return out;
}

Float4 decodeRGBA32(uint32_t pixel) {
    const V4i v = {static_cast<int32_t>(pixel >> 24), static_cast<int32_t>(pixel >> 16),
                   static_cast<int32_t>(pixel >> 8), static_cast<int32_t>(pixel)};
    return Float4::fromVector(__builtin_convertvector(v & 0xFF, V4) / 255.0f);
}

Float4 targetColorOfRGBA32(uint32_t pixel, bool usesHDR) {
    Float4 out = decodeRGBA32(pixel);
    const uint32_t byte = pixel & 0xFFu;
    out.w = static_cast<float>(((byte << 3) | (byte >> 5)) & 0xFFu) / (usesHDR ? 65535.0f : 255.0f);
    return out;
}

uint32_t encodeRGBA32(const Float4& color) {
    V4 t = color.vec() * 255.0f;
    // Comparisons are false for NaN, so a NaN channel takes the upper bound.
    t = t < 255.0f ? t : V4{255.0f, 255.0f, 255.0f, 255.0f};
    t = t > 0.0f ? t : V4{0.0f, 0.0f, 0.0f, 0.0f};
    // t is now within [0, 255]: the truncating conversions below are always defined.
    V4i whole = __builtin_convertvector(t, V4i);
    V4 fraction = t - __builtin_convertvector(whole, V4);
    // 1.9999998807907104 is the float with bits 0x3FFFFFFF: an exact half stays below 1.
    V4i up = __builtin_convertvector(fraction * 1.9999998807907104f, V4i);
    V4i bytes = whole - (up == 1);  // a true lane compares as -1
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

float decodeDepth16(uint16_t depth) {
    // Per exponent: the mantissa's shift and the offset 0x40000 - (0x40000 >> e).
    static constexpr uint32_t shifts[8] = {6, 5, 4, 3, 2, 1, 0, 0};
    static constexpr uint32_t offsets[8] = {0x00000, 0x20000, 0x30000, 0x38000,
                                            0x3C000, 0x3E000, 0x3F000, 0x3F800};
    uint32_t exponent = depth >> 13;
    uint32_t mantissa = (depth >> 2) & 0x7FFu;
    uint32_t value = (mantissa << shifts[exponent]) + offsets[exponent];
    return static_cast<float>(value) / 262143.0f;
}

}  // namespace Prism
