#pragma once
// A 320 x 240 RGBA5551 picture in 8 x 8 blocks of distinct colours (a seed gives another set),
// so a picture scaled by whole numbers or filtered to the nearest texel can be checked exactly
// at block centres; and the 8-bit RGBA each texel shows as.
#include <cstdint>

namespace rgba5551 {

constexpr uint32_t width = 320;
constexpr uint32_t height = 240;

constexpr uint16_t texel(uint32_t x, uint32_t y, uint32_t seed = 0) {
    const uint32_t r = (x / 8 * 3 + seed) & 31, g = (y / 8 * 5 + seed * 7) & 31, b = ((x + y) / 8 + seed * 3) & 31;
    return uint16_t(r << 11 | g << 6 | b << 1 | 1);
}

// R in the low byte, as the window read-back gives it.
constexpr uint32_t rgba(uint16_t c) {
    const auto eight = [](uint32_t v) { return (v << 3) | (v >> 2); };
    return eight((c >> 11) & 31) | eight((c >> 6) & 31) << 8 | eight((c >> 1) & 31) << 16 | 0xFF000000u;
}

}  // namespace rgba5551
