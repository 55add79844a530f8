// The console's framebuffer words and their colours and depths: byte order, the 16-bit and
// 32-bit colour words, the 16-bit depth word, dithering and the per-texel random seed.
#ifndef PRISM_FRAMEBUFFER_WORDS_HLSL
#define PRISM_FRAMEBUFFER_WORDS_HLSL

// Rounds half-way values to the even neighbour. f is even when half of it has no fraction
// (halving is exact); a floating remainder would cost a library call per texel on a software
// device.
float roundEven(float x) {
    float f = floor(x);
    float d = x - f;
    if (d > 0.5) return f + 1.0;
    if (d < 0.5) return f;
    return frac(f * 0.5) == 0.0 ? f : f + 1.0;
}

// A texel's word as the buffer element holds it (console byte order) to the word's value, and
// back: the two bytes of a 16-bit texel and the four of a 32-bit texel are reversed.
uint SwapForSiz(uint w, uint siz) {
    if (siz == 2) return ((w & 0xFF) << 8) | ((w >> 8) & 0xFF);
    if (siz == 3) return (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
    return w;
}

float Depth16ToFloat(uint w) {
    uint exponent = (w & 0xE000) >> 13;
    uint mantissa = (w & 0x1FFC) >> 2;
    uint shiftedMantissa = mantissa << (6 - min(6u, exponent));
    uint mantissaBias = 0x40000 - (0x40000 >> exponent);
    return float(shiftedMantissa + mantissaBias) / 262143.0;
}

uint FloatToDepth16(float depth) {
    uint z = uint(roundEven(clamp(depth, 0.0, 1.0) * 262143.0));
    uint e = 0;
    while (e < 7 && ((z >> (17 - e)) & 1) != 0) e++;
    uint mantissa = z >> (6 - min(6u, e));
    return (e << 13) | ((mantissa << 2) & 0x1FFC);
}

float Expand5(uint c) { return float((c << 3) | (c >> 2)) / 255.0; }

float4 RGBA16ToFloat4(uint w) {
    return float4(Expand5((w >> 11) & 31), Expand5((w >> 6) & 31), Expand5((w >> 1) & 31), (w & 1) != 0 ? 1.0 : 0.0);
}

// A 32-bit pixel's fourth byte keeps the pixel's coverage in its top three bits (0xE0 at full
// coverage: the blender and the video interface read it there). A target's alpha keeps the
// coverage as its value modulo 8, so the byte is held rotated left by three bits: the coverage
// becomes the low three bits and the byte's other five bits ride above them, coming back
// unchanged when the target is written out.
uint CoverageByteToTargetAlpha(uint b) { return ((b << 3) | (b >> 5)) & 0xFF; }
uint TargetAlphaToCoverageByte(uint a) { return ((a & 7) << 5) | ((a >> 3) & 0x1F); }

float4 RGBA32ToFloat4(uint w, bool usesHDR) {
    float coverageRange = usesHDR ? 65535.0 : 255.0;
    return float4(float3(float(w >> 24), float((w >> 16) & 0xFF), float((w >> 8) & 0xFF)) / 255.0,
                  float(CoverageByteToTargetAlpha(w & 0xFF)) / coverageRange);
}

float4 I8ToFloat4(uint w) { return (float(w & 0xFF) / 255.0).xxxx; }

float4 UINTToFloat4(uint w, uint siz, uint fmt, bool usesHDR) {
    if (siz == 1) return I8ToFloat4(w);
    if (siz == 2 && fmt == 0) return RGBA16ToFloat4(w);
    if (siz == 3 && fmt == 0) return RGBA32ToFloat4(w, usesHDR);
    return float4(0.0, 0.0, 0.0, 0.0);
}

uint Float4ToRGBA16(float4 color, uint dither, bool usesHDR) {
    uint3 c = uint3(roundEven(clamp(color.r * 255.0, 0.0, 255.0)), roundEven(clamp(color.g * 255.0, 0.0, 255.0)),
                    roundEven(clamp(color.b * 255.0, 0.0, 255.0)));
    float coverageRange = usesHDR ? 65535.0 : 255.0;
    uint cvgModulo = uint(roundEven(color.a * coverageRange)) % 8;
    uint alpha = (cvgModulo >> 2) & 1;
    c = min(c + dither, 255u) >> 3;
    return (c.r << 11) | (c.g << 6) | (c.b << 1) | alpha;
}

uint Float4ToRGBA32(float4 color, bool usesHDR) {
    float3 c = clamp(color.rgb, 0.0, 1.0) * 255.0;
    float coverageRange = usesHDR ? 65535.0 : 255.0;
    uint alpha = uint(roundEven(clamp(color.a, 0.0, 1.0) * coverageRange));
    return (uint(roundEven(c.r)) << 24) | (uint(roundEven(c.g)) << 16) | (uint(roundEven(c.b)) << 8) | TargetAlphaToCoverageByte(alpha);
}

// Sixteen rounds of the Tiny Encryption Algorithm's mixing on (a, b).
uint initRand(uint a, uint b) {
    uint sum = 0;
    for (uint i = 0; i < 16; i++) {
        sum += 0x9E3779B9;
        a += ((b << 4) + 0xA341316C) ^ (b + sum) ^ ((b >> 5) + 0xC8013EA4);
        b += ((a << 4) + 0xAD90777D) ^ (a + sum) ^ ((a >> 5) + 0x7E95761E);
    }
    return a;
}

// The 4 x 4 dither matrices, entry (y * 4 + x) in bits 4 * (x + 4 * (y & 1)) of word y / 2:
// magic square 0 6 1 7 / 4 2 5 3 / 3 5 2 4 / 7 1 6 0, Bayer 0 4 1 5 / 4 0 5 1 / 3 7 2 6 / 7 3 6 2.
// Packed words, not arrays: an indexed constant array is copied into every invocation's
// private memory, which a software device pays for on each texel.
static const uint2 DitherPatternMagicSquare = uint2(0x35247160, 0x06174253);
static const uint2 DitherPatternBayer = uint2(0x15045140, 0x26376273);

uint DitherPatternValue(uint pattern, uint2 coordinate, uint seed) {
    uint index = (coordinate.y & 3) * 4 + (coordinate.x & 3);
    uint shift = (index & 7) * 4;
    if (pattern == 0) return ((index < 8 ? DitherPatternMagicSquare.x : DitherPatternMagicSquare.y) >> shift) & 7;
    if (pattern == 1) return ((index < 8 ? DitherPatternBayer.x : DitherPatternBayer.y) >> shift) & 7;
    if (pattern == 2) return seed & 7;
    return 0;
}

// The dither value of a texel, `texelIndex` numbering it for the noise pattern's seed. The seed
// costs sixteen mixing rounds a texel: it is made only for the pattern that uses it.
uint DitherValue(uint pattern, uint2 coordinate, uint randomSeed, uint texelIndex) {
    uint seed = 0;
    if (pattern == 2) seed = initRand(randomSeed, texelIndex);
    return DitherPatternValue(pattern, coordinate, seed);
}

#endif
