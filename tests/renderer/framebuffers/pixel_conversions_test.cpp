/*
 * Checks, value by value, how packed console colours and depths become floats and how float
 * colours go back to 32-bit pixels. Each test walks a table of inputs with their expected results.
 * The colour decodes are compared with sameBits, so a merely close value fails, and decoded
 * colours are fed to the encoder so that both directions must agree.
 */
#include <gtest/gtest.h>

#include <limits>

#include "float_checks.h"
#include "framebuffers/pixel_conversions.h"

namespace {

using namespace Prism;
using framebuffers_test::sameBits;

// Red is the top five bits, then green, blue and a single alpha bit. Five bits widen to eight by
// repeating their top three below them: 16 becomes 128 + 4 = 132.
TEST(PixelConversions, Decode16) {
    struct Case {
        uint16_t pixel;
        Float4 color;
    } cases[] = {
        {0xFFFF, Float4(1.0f, 1.0f, 1.0f, 1.0f)},
        {0xF800, Float4(1.0f, 0.0f, 0.0f, 0.0f)},
        {0x0843, Float4(8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 1.0f)},
        {0x07C0, Float4(0.0f, 1.0f, 0.0f, 0.0f)},
        {0x003E, Float4(0.0f, 0.0f, 1.0f, 0.0f)},
        {0x8103, Float4(132.0f / 255.0f, 33.0f / 255.0f, 8.0f / 255.0f, 1.0f)},  // 16, 4, 1 widened
        {0x0000, Float4(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) EXPECT_TRUE(sameBits(decodeRGBA16(c.pixel), c.color)) << std::hex << c.pixel;
}

TEST(PixelConversions, Decode32) {
    struct Case {
        uint32_t pixel;
        Float4 color;
    } cases[] = {
        {0xFF8000FF, Float4(1.0f, 128.0f / 255.0f, 0.0f, 1.0f)},
        {0x00000000, Float4(0.0f, 0.0f, 0.0f, 0.0f)},
        {0x01020304, Float4(1.0f / 255.0f, 2.0f / 255.0f, 3.0f / 255.0f, 4.0f / 255.0f)},
    };
    for (const Case& c : cases) EXPECT_TRUE(sameBits(decodeRGBA32(c.pixel), c.color)) << std::hex << c.pixel;
}

// Channels are scaled by 255, so 0.5 gives 127.5 and drops to 0x7F, while 0.5041 gives 128.55 and
// rises to 0x81.
TEST(PixelConversions, Encode32RoundsHalvesDownAndClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Float4 color;
        uint32_t pixel;
    } cases[] = {
        {"127.5 down, clamps both ways", Float4(0.5f, 1.2f, -0.3f, 1.0f), 0x7FFF00FF},
        {"128.01, 128.49, 128.55", Float4(0.502f, 0.5039f, 0.5041f, 0.0f), 0x80808100},
        {"NaN takes the top", Float4(nan, 0.0f, -nan, 0.0f), 0xFF00FF00},
        {"infinities", Float4(inf, -inf, 0.0f, 1.0f), 0xFF0000FF},
        {"decoded 16-bit colour", decodeRGBA16(0x8103), 0x842108FF},
    };
    for (const Case& c : cases) EXPECT_EQ(encodeRGBA32(c.color), c.pixel) << c.name;

    // Every byte survives a decode and encode.
    for (uint32_t v = 0; v < 256; v++) {
        // The XOR inverts two of the four bytes, so v = 1 gives 0x01FE01FE and an exchange of
        // neighbouring channels shows.
        uint32_t pixel = v * 0x01010101u ^ 0x00FF00FFu;
        ASSERT_EQ(encodeRGBA32(decodeRGBA32(pixel)), pixel) << std::hex << pixel;
    }
}

// The top three bits are e and the next eleven are m. 0x2000 has e = 1 and m = 0, giving 0x20000 =
// 131072, and 0xFFFC gives 0x3F800 + 0x7FF = 262143, exactly 1.
TEST(PixelConversions, Depth16) {
    struct Case {
        uint16_t depth;
        float value;
    } cases[] = {
        {0x0000, 0.0f},
        {0xFFFC, 1.0f},
        {0xFFFF, 1.0f},  // slope bits ignored
        {0x2000, 131072.0f / 262143.0f},
        {0x0004, 64.0f / 262143.0f},                       // e = 0, m = 1: shifted by 6
        {0xE004, (0x3F800 + 1) / 262143.0f},               // e = 7, m = 1: no shift
        {0xC000, 0x3F000 / 262143.0f},                     // e = 6
    };
    for (const Case& c : cases) EXPECT_EQ(decodeDepth16(c.depth), c.value) << std::hex << c.depth;
}

}  // namespace
