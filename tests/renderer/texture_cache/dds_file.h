/*
 * Builds a DDS file in memory. makeDDS zero-fills a buffer, writes header fields at fixed byte
 * offsets through put, then fills the tail with a repeatable pattern. A DX10 struct adds 20 bytes
 * after the first 128. Sizes, mips and dataBytes are never checked against each other, so a test
 * can ask for truncated or contradictory files.
 */
#pragma once
// DDS files made in a test: a header (legacy pixel format or DX10) followed by the given data.
#include <cstdint>
#include <cstring>
#include <vector>

namespace ddstest {

struct PixelFormat {
    uint32_t flags = 0, fourCC = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
};

// The first character goes in the lowest byte, so "DXT1" gives 0x31545844.
constexpr uint32_t fourCC(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 | uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t FourCCFlag = 0x4, RGBFlag = 0x40, AlphaPixels = 0x1;
inline PixelFormat withFourCC(const char (&s)[5]) { return {FourCCFlag, fourCC(s)}; }
inline PixelFormat withCode(uint32_t code) { return {FourCCFlag, code}; }

struct DX10 {
    uint32_t format = 0, dimension = 3, misc = 0, arraySize = 1;
};

// Has no bounds check: at + 4 must not pass the end of f.
inline void put(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(f.data() + at, &v, 4); }

// width, height and mips as written in the header; caps2 and header flags as given.
inline std::vector<uint8_t> makeDDS(uint32_t width, uint32_t height, uint32_t mips, PixelFormat pf, const DX10* dx10 = nullptr,
                                    size_t dataBytes = 0, uint32_t caps2 = 0, uint32_t headerFlags = 0x1007) {
    std::vector<uint8_t> f(128 + (dx10 ? 20 : 0) + dataBytes, 0);
    put(f, 0, 0x20534444);
    put(f, 4, 124);
    put(f, 8, headerFlags);
    put(f, 12, height);
    put(f, 16, width);
    put(f, 28, mips);
    put(f, 76, 32);
    // Replaces whatever pf was passed, so DX10 callers can hand in {}.
    if (dx10) {
        pf = withFourCC("DX10");
    }
    put(f, 80, pf.flags);
    put(f, 84, pf.fourCC);
    put(f, 88, pf.bits);
    put(f, 92, pf.r);
    put(f, 96, pf.g);
    put(f, 100, pf.b);
    put(f, 104, pf.a);
    put(f, 108, 0x1000);
    put(f, 112, caps2);
    if (dx10) {
        put(f, 128, dx10->format);
        put(f, 132, dx10->dimension);
        put(f, 136, dx10->misc);
        put(f, 140, dx10->arraySize);
    }
    // i * 7 repeats every 256 bytes; the i >> 8 term makes the next 256 differ, so byte 0 is 0 and
    // byte 256 is 1.
    for (size_t i = 0; i < dataBytes; i++) {
        f[f.size() - dataBytes + i] = uint8_t(i * 7 + (i >> 8));
    }
    return f;
}

}  // namespace ddstest
