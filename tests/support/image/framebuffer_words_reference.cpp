/*
 * Converts between raw framebuffer words and float colours or depths in plain C++, keeping no
 * state between calls. Decoding takes a word already in host order and yields channels from 0 to
 * 1; encoding quantizes with roundEven, and colorElement then swaps the result into console order.
 * The reinterpretation builds on both directions: it encodes a colour to a word, reads that word's
 * bits as another format and decodes them again. Changing a rounding or clamping step here
 * therefore also changes reinterpreted colours.
 */
#include "framebuffer_words_reference.h"

#include <algorithm>
#include <cmath>

#include "image_reference.h"

namespace fbref {

// Ties go to the even neighbour, unlike std::round: 2.5 gives 2 and 3.5 gives 4.
float roundEven(float x) {
    const float f = std::floor(x), d = x - f;
    if (d > 0.5f) return f + 1.0f;
    if (d < 0.5f) return f;
    return std::fmod(f, 2.0f) == 0.0f ? f : f + 1.0f;
}

// Size 2 swaps the low two bytes and drops the upper half; size 3 reverses all four bytes.
uint32_t swapForSiz(uint32_t w, uint32_t siz) {
    if (siz == 2) return ((w & 0xFF) << 8) | ((w >> 8) & 0xFF);
    if (siz == 3) return (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
    return w;
}

// The exponent counts the leading ones of an 18-bit depth, so the bias puts those ones back and
// the shift places the 11-bit mantissa below them. For 0x2000 the exponent is 1 and the mantissa
// 0, giving 0x20000 / 262143, about 0.5. The low two bits of the word are ignored.
float depth16ToFloat(uint32_t w) {
    const uint32_t exponent = (w & 0xE000) >> 13, mantissa = (w & 0x1FFC) >> 2;
    const uint32_t shifted = mantissa << (6 - std::min(6u, exponent));
    const uint32_t bias = 0x40000 - (0x40000 >> exponent);
    return float(shifted + bias) / 262143.0f;
}

uint32_t floatToDepth16(float depth) {
    const uint32_t z = uint32_t(roundEven(std::clamp(depth, 0.0f, 1.0f) * 262143.0f));
    // Count leading ones from bit 17 down, stopping at seven because the exponent has three bits.
    uint32_t e = 0;
    while (e < 7 && ((z >> (17 - e)) & 1) != 0) e++;
    const uint32_t mantissa = z >> (6 - std::min(6u, e));
    // The mask removes the leading ones still present above the mantissa. Depth 1.0 is 0x3FFFF, so
    // e is 7 and the word is 0xFFFC.
    return (e << 13) | ((mantissa << 2) & 0x1FFC);
}

// Repeating the top three bits at the bottom makes 31 reach exactly 255; 16 becomes 132.
static float expand5(uint32_t c) { return float((c << 3) | (c >> 2)) / 255.0f; }

float4 rgba16ToFloat4(uint32_t w) {
    return {expand5((w >> 11) & 31), expand5((w >> 6) & 31), expand5((w >> 1) & 31), (w & 1) != 0 ? 1.0f : 0.0f};
}

// The console's 32-bit pixel keeps the pixel's coverage in the top three bits of its fourth
// byte. A target keeps coverage as its alpha value modulo 8: the byte goes in rotated left by
// three bits (coverage to the low bits) and comes out rotated back.
static uint32_t coverageByteToAlpha(uint32_t b) { return ((b << 3) | (b >> 5)) & 0xFF; }
// Inverse of coverageByteToAlpha for values up to 255: alpha 7 becomes 0xE0.
static uint32_t alphaToCoverageByte(uint32_t a) { return ((a & 7) << 5) | ((a >> 3) & 0x1F); }

float4 uintToFloat4(uint32_t w, uint32_t siz, uint32_t fmt, bool usesHDR) {
    const auto byte = [w](uint32_t shift) { return float((w >> shift) & 0xFF) / 255.0f; };
    if (siz == 1) return {byte(0), byte(0), byte(0), byte(0)};
    if (siz == 2 && fmt == 0) return rgba16ToFloat4(w);
    // The alpha integer is divided by the target's own range, so a coverage of 7 is still 7 units
    // in a 16-bit target.
    if (siz == 3 && fmt == 0) return {byte(24), byte(16), byte(8), float(coverageByteToAlpha(w & 0xFF)) / (usesHDR ? 65535.0f : 255.0f)};
    return {0, 0, 0, 0};
}

uint32_t float4ToRGBA16(float4 color, uint32_t dither, bool usesHDR) {
    auto channel = [](float c) { return uint32_t(roundEven(std::clamp(c * 255.0f, 0.0f, 255.0f))); };
    uint32_t r = channel(color.x), g = channel(color.y), b = channel(color.z);
    const float range = usesHDR ? 65535.0f : 255.0f;
    // Only coverage survives from alpha, and its bit 2 becomes the pixel's alpha bit: 4 to 7 give
    // 1, 0 to 3 give 0.
    const uint32_t cvgModulo = uint32_t(roundEven(color.w * range)) % 8;
    const uint32_t alpha = (cvgModulo >> 2) & 1;
    // Dither is added before the low three bits are dropped, and the cap stops a carry into the
    // neighbouring field: 250 + 7 is held at 255 and gives 31.
    r = std::min(r + dither, 255u) >> 3;
    g = std::min(g + dither, 255u) >> 3;
    b = std::min(b + dither, 255u) >> 3;
    return (r << 11) | (g << 6) | (b << 1) | alpha;
}

uint32_t float4ToRGBA32(float4 color, bool usesHDR) {
    auto channel = [](float c) { return uint32_t(roundEven(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    const uint32_t alpha = uint32_t(roundEven(std::clamp(color.w, 0.0f, 1.0f) * (usesHDR ? 65535.0f : 255.0f)));
    return (channel(color.x) << 24) | (channel(color.y) << 16) | (channel(color.z) << 8) | alphaToCoverageByte(alpha);
}

uint32_t ditherPatternValue(uint32_t pattern, uint32_t x, uint32_t y, uint32_t seed) {
    static const uint32_t magicSquare[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
    static const uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};
    // The 4x4 tables repeat across the image, so the low two bits of each coordinate suffice.
    const uint32_t index = (y & 3) * 4 + (x & 3);
    if (pattern == 0) return magicSquare[index];
    if (pattern == 1) return bayer[index];
    if (pattern == 2) return seed & 7;
    return 0;
}

uint32_t colorElement(float4 color, uint32_t x, uint32_t y, uint32_t width, uint32_t siz, uint32_t fmt, uint32_t ditherPattern,
                      uint32_t ditherRandomSeed, bool usesHDR) {
    const uint32_t index = y * width + x;
    const uint32_t dither = ditherPatternValue(ditherPattern, x, y, imageref::initRand(ditherRandomSeed, index));
    uint32_t word = 0;
    // An 8-bit element takes red in even columns and green in odd ones. Combinations not handled
    // here store 0.
    if (siz == 1 && (fmt == 2 || fmt == 4)) {
        word = uint32_t(roundEven(std::clamp((x & 1) != 0 ? color.y : color.x, 0.0f, 1.0f) * 255.0f));
    } else if (siz == 2 && fmt == 0) {
        word = float4ToRGBA16(color, dither, usesHDR);
    } else if (siz == 3 && fmt == 0) {
        word = float4ToRGBA32(color, usesHDR);
    }
    return swapForSiz(word, siz);
}

static uint32_t columnByte(float4 c, uint32_t x) {
    return uint32_t(roundEven(std::clamp((x & 1) != 0 ? c.y : c.x, 0.0f, 1.0f) * 255.0f));
}

float4 reinterpret(float4 c, uint32_t x, uint32_t y, uint32_t sourceX, const Prism::interop::FbReinterpretCB& k, const uint8_t* tlut) {
    // This case must come first: each 16-bit source word supplies two 8-bit palette indices, the
    // high byte for even x and the low byte for odd x.
    if (k.srcFmt == 0 && k.srcSiz == 2 && k.dstSiz == 1 && k.tlutFormat > 0) {
        const uint32_t dx = sourceX + k.ditherOffset.x, dy = y + k.ditherOffset.y;
        const uint32_t seed = imageref::initRand(k.ditherRandomSeed, dy * k.resolution.x + dx);
        const uint32_t w = float4ToRGBA16(c, ditherPatternValue(k.ditherPattern, dx, dy, seed), k.usesHDR != 0);
        const uint32_t index = (x & 1) != 0 ? (w & 0xFF) : (w >> 8);
        // Palette entries sit 8 bytes apart from byte 2048, high byte first; index 3 reads bytes
        // 2072 and 2073.
        const uint32_t p = uint32_t(tlut[(2048 + 8 * index) & 4095]) << 8 | tlut[(2049 + 8 * index) & 4095];
        switch (k.tlutFormat - 1) {
            case 32768: return rgba16ToFloat4(p);
            case 49152: {
                const float i = float(p >> 8) / 255.0f;
                return {i, i, i, float(p & 0xFF) / 255.0f};
            }
            default: return {0.0f, 0.0f, 0.0f, 1.0f};
        }
    }
    if (k.srcSiz == 1 && (k.dstFmt == 2 || k.dstFmt == 4) && k.dstSiz == 1) {
        const float v = float(columnByte(c, x)) / 255.0f;
        return {v, v, v, v};
    }
    if (k.srcSiz == 1 && k.dstFmt == 3 && k.dstSiz == 1) {
        const uint32_t v = columnByte(c, x);
        // A nibble is repeated to fill a byte, so 0xA5 gives intensity 0xAA and alpha 0x55.
        auto expand = [](uint32_t n) { return float((n << 4) | n) / 255.0f; };
        const float i = expand(v >> 4);
        return {i, i, i, expand(v & 15)};
    }
    if (k.srcFmt == 0 && k.srcSiz == 2 && k.dstFmt == 3 && k.dstSiz == 2) {
        auto q = [](float v) { return uint32_t(roundEven(std::clamp(v * 1023.0f, 0.0f, 1023.0f))); };
        // Packs 10 bits per colour and 2 of alpha, then splits the word in half: intensity gets
        // red and the top six green bits, alpha gets the rest.
        const uint32_t w = q(c.x) << 22 | q(c.y) << 12 | q(c.z) << 2 | (q(c.w) > 0 ? 3u : 0u);
        const float i = float(w >> 16) / 65535.0f;
        return {i, i, i, float(w & 0xFFFF) / 65535.0f};
    }
    return c;
}

}  // namespace fbref
