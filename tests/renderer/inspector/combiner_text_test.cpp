// The combiner formulas, other-mode lines, blender analysis and image names, from words built
// field by field.
#include <gtest/gtest.h>

#include <algorithm>

#include "inspector/combiner_text.h"

namespace Prism {
namespace {

// Combine words (low half the first command word) from the colour fields of one cycle.
uint64_t colorCombine(uint32_t cycle, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t lo = 0, hi = 0;
    // The shifts place each selector without masking it, so a value too wide for its field would
    // spill into its neighbour. In cycle 0 the selectors 1, 15, 4, 7 give a low word of 0x00120000
    // and a high word of 0xF0038000.
    if (cycle == 0) {
        lo = (a << 20) | (c << 15);
        hi = (b << 28) | (d << 15);
    } else {
        // Cycle 1 takes other bits of the same two words: 1, 15, 4, 7 now give 0x00000024 and
        // 0x0F0001C0. The two layouts share no bits, which lets the test below read one cycle
        // while only the other is set.
        lo = (a << 5) | c;
        hi = (b << 24) | (d << 6);
    }
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return (uint64_t(hi) << 32) | lo;
}

uint64_t alphaCombine(uint32_t cycle, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t lo = 0, hi = 0;
    if (cycle == 0) {
        // The alpha fields sit below the colour fields of cycle 0 in both words. Selectors 1, 7,
        // 0, 6 give 0x1000 low and 0x7C00 high.
        lo = (a << 12) | (c << 9);
        hi = (b << 12) | (d << 9);
    } else {
        // Cycle 1 keeps its four alpha selectors in the high word, so the low word stays zero.
        // Selectors 5, 4, 6, 3 give 0x00B80023.
        hi = (a << 21) | (c << 18) | (b << 3) | d;
    }
    return (uint64_t(hi) << 32) | lo;
}

TEST(CombinerText, ColourFormulas) {
    // The same number names different inputs depending on its position: 7 is noise as a, K4 as b
    // and zero as d, and 6 is one as a but the key centre as b and the key scale as c. The rows
    // mix positions and cycles so that a name table used for the wrong position shows up.
    struct Case {
        uint32_t cycle, a, b, c, d;
        const char* expected;
    } cases[] = {
        {0, 1, 15, 4, 7, "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)"},
        {1, 1, 15, 4, 7, "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)"},
        {0, 7, 7, 16, 6, "(C_NOISE(7) - C_K4(7)) * C_ZERO(16) + C_ONE(6)"},
        {1, 6, 6, 31, 5, "(C_ONE(6) - C_KEY_CENTER(6)) * C_ZERO(31) + C_ENVIRONMENT(5)"},
        {0, 8, 8, 6, 0, "(C_ZERO(8) - C_ZERO(8)) * C_KEY_SCALE(6) + C_COMBINED(0)"},
        {0, 3, 2, 15, 4, "(C_PRIMITIVE(3) - C_TEXEL1(2)) * C_K5(15) + C_SHADE(4)"},
        {1, 0, 0, 14, 7, "(C_COMBINED(0) - C_COMBINED(0)) * C_PRIM_LOD_FRAC(14) + C_ZERO(7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(colorCombinerText(colorCombine(c.cycle, c.a, c.b, c.c, c.d), c.cycle), c.expected);
    }
    // Any non-zero cycle number reads cycle 1; cycle 1's fields do not leak into cycle 0.
    EXPECT_EQ(colorCombinerText(colorCombine(1, 1, 15, 4, 7), 5), "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)");
    // The cycle 0 bits are all zero here, and selector 0 means the combined colour in each of the
    // four positions.
    EXPECT_EQ(colorCombinerText(colorCombine(1, 1, 15, 4, 7), 0), "(C_COMBINED(0) - C_COMBINED(0)) * C_COMBINED(0) + C_COMBINED(0)");
    // This function gets a number without a position, so it can't be the raw selector, whose
    // meaning depends on where it stands. 20 still has a name and 21 is the first value tested
    // past the names.
    EXPECT_STREQ(colorCombinerInputName(21), "C_UNKNOWN");
    EXPECT_STREQ(colorCombinerInputName(20), "C_ZERO");
}

TEST(CombinerText, AlphaFormulas) {
    // Alpha selectors depend on position as well: 0 is the combined alpha as a but the LOD
    // fraction as c, and 6 is the primitive LOD fraction as c but one as d.
    struct Case {
        uint32_t cycle, a, b, c, d;
        const char* expected;
    } cases[] = {
        {0, 1, 7, 0, 6, "(A_TEXEL0(1) - A_ZERO(7)) * A_LOD_FRACTION(0) + A_ONE(6)"},
        {1, 5, 4, 6, 3, "(A_ENVIRONMENT(5) - A_SHADE(4)) * A_PRIM_LOD_FRAC(6) + A_PRIMITIVE(3)"},
        {1, 0, 2, 7, 1, "(A_COMBINED(0) - A_TEXEL1(2)) * A_ZERO(7) + A_TEXEL0(1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(alphaCombinerText(alphaCombine(c.cycle, c.a, c.b, c.c, c.d), c.cycle), c.expected);
    }
}

// Other mode with the cycle type (high bits 20-21), force blender (low bit 14) and the two
// blender cycles' P, A, M, B.
uint64_t blendMode(uint32_t cycleType, bool force, const uint32_t c0[4], const uint32_t c1[4]) {
    // Each selector has two bits, and those of the second cycle lie directly below the matching
    // ones of the first. Forced, with {1, 0, 0, 1} in the first cycle and zeros in the second, the
    // low word is 0x40044000.
    uint32_t low = (force ? 1u << 14 : 0u) | (c0[0] << 30) | (c0[1] << 26) | (c0[2] << 22) | (c0[3] << 18) | (c1[0] << 28) |
                   (c1[1] << 24) | (c1[2] << 20) | (c1[3] << 16);
    // The cycle type is shifted inside the high word first and then moved up with it, so type 3
    // becomes 0x00300000 in the upper half.
    return (uint64_t(cycleType << 20) << 32) | low;
}

bool hasLine(const std::vector<TextLine>& lines, const std::string& text) {
    // The whole text must be equal, so a wrong number or a changed spelling in a line fails the
    // test.
    return std::any_of(lines.begin(), lines.end(), [&](const TextLine& l) { return l.text == text; });
}
bool hasPrefix(const std::vector<TextLine>& lines, const std::string& prefix) {
    // Searching backwards from position 0 can only match at the start of the text, which makes
    // this a prefix test.
    return std::any_of(lines.begin(), lines.end(), [&](const TextLine& l) { return l.text.rfind(prefix, 0) == 0; });
}
bool mentions(const std::vector<TextLine>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const TextLine& l) { return l.text.find(part) != std::string::npos; });
}

TEST(CombinerText, BlenderAnalysis) {
    const uint32_t zero[4] = {0, 0, 0, 0};
    const uint32_t fbOverflow[4] = {1, 0, 0, 1};  // P framebuffer colour, B framebuffer alpha
    const uint32_t mOnly[4] = {0, 0, 1, 0};       // M framebuffer colour
    const uint32_t approx2c0[4] = {2, 1, 1, 0};
    // Fill and copy use no blender cycle even when blending is forced. Without force the last used
    // cycle isn't computed, so 1-cycle mode computes none and 2-cycle mode one; with force each
    // used cycle is computed. The simple flag doesn't follow from these counts: the forced
    // passthrough computes two cycles and is still simple.
    struct Case {
        const char* name;
        uint32_t cycleType;
        bool force;
        const uint32_t* c0;
        const uint32_t* c1;
        int used, computed;
        bool simple;
        int approximation;
    } cases[] = {
        {"fill", 3, true, fbOverflow, fbOverflow, 0, 0, true, 0},
        {"copy", 2, false, fbOverflow, zero, 0, 0, true, 0},
        {"1-cycle", 0, false, fbOverflow, zero, 1, 0, true, 0},
        {"1-cycle forced", 0, true, fbOverflow, zero, 1, 1, false, 0},
        {"2-cycle", 1, false, fbOverflow, zero, 2, 1, false, 0},
        {"2-cycle forced, all zero but M", 1, true, mOnly, mOnly, 2, 2, false, 1},
        {"2-cycle forced, second kind", 1, true, approx2c0, mOnly, 2, 2, false, 2},
        {"2-cycle forced, passthrough", 1, true, zero, zero, 2, 2, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t mode = blendMode(c.cycleType, c.force, c.c0, c.c1);
        const BlenderAnalysis r = analyseBlender(mode);
        EXPECT_EQ(r.cyclesUsed, c.used);
        EXPECT_EQ(r.cyclesComputed, c.computed);
        EXPECT_EQ(r.simpleEmulation, c.simple);
        EXPECT_EQ(r.approximation, c.approximation);
        const std::vector<TextLine> lines = blenderLines(mode);
        EXPECT_TRUE(hasLine(lines, "Blender cycles used: " + std::to_string(c.used)));
        EXPECT_TRUE(hasLine(lines, "Blender cycles computed: " + std::to_string(c.computed)));
        // The approximation line appears exactly when the emulation isn't simple, even if its
        // number is 0, as in the forced 1-cycle case. The next check looks for the division, which
        // is printed only when at least one cycle is computed.
        EXPECT_EQ(hasPrefix(lines, "Blender approximation:"), !c.simple);
        EXPECT_EQ(mentions(lines, " / ("), c.computed > 0);
        // Both cycles are listed whatever the mode.
        EXPECT_TRUE(hasLine(lines, "Cycle #0:"));
        EXPECT_TRUE(hasLine(lines, "Cycle #1:"));
    }
    // The analysis of a forced 1-cycle mode that reads the framebuffer colour with overflow.
    const std::vector<TextLine> lines = blenderLines(blendMode(0, true, fbOverflow, zero));
    // The selectors P=1, A=0, M=0, B=1 are read as (P * A + M * B) / (A + B), which gives the
    // names in this order.
    EXPECT_TRUE(hasLine(lines, "Color = (FRAMEBUFFER_COLOR * CC_ALPHA + CC_OR_BLENDER * FRAMEBUFFER_ALPHA) / (CC_ALPHA + FRAMEBUFFER_ALPHA)"));
    EXPECT_TRUE(hasLine(lines, "Passthrough: 0"));
    EXPECT_TRUE(hasLine(lines, "Numerator can overflow: 1"));
    EXPECT_TRUE(hasLine(lines, "Uses framebuffer color: 1"));
    EXPECT_TRUE(hasLine(lines, "Blender approximation: 0"));
}

TEST(CombinerText, OtherModeLines) {
    // The flag picks the half of the other mode that is decoded, and bit numbers count from the
    // start of that half. Bits 17 and 18 of the high half are separate flags, so both set print
    // two names joined by a bar, while the two-bit filter field with the value 1 has no name.
    struct Case {
        bool high;
        uint32_t word;
        const char* expected;
    } cases[] = {
        {false, 0, "Alpha compare: G_AC_NONE"},
        {false, 2, "Alpha compare: UNKNOWN"},
        {false, 3u << 8, "Coverage destination: CVG_DST_SAVE"},
        {false, 1u << 2, "Z source: G_ZS_PRIM"},
        {false, 0, "Z source: G_ZS_PIXEL"},
        {false, 2u << 10, "Z mode: ZMODE_XLU"},
        {false, 1u << 13, "Alpha coverage select: 1"},
        {true, 3u << 20, "Cycle type: G_CYC_FILL"},
        {true, 1u << 12, "Texture filtering: Unknown"},
        {true, 3u << 17, "Texture detail: G_TD_SHARPEN | G_TD_DETAIL"},
        {true, 2u << 14, "Texture LUT: G_TT_RGBA16"},
        {true, 3u << 4, "Alpha Dither: G_AD_DISABLE"},
        {true, 1u << 6, "RGB Dither: G_CD_BAYER"},
        {true, 1u << 8, "Combiner key: G_CK_KEY"},
        {true, 1u << 16, "Texture LOD: G_TL_LOD"},
        {true, 0, "Texture perspective: G_TP_NONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_TRUE(hasLine(c.high ? otherModeHighLines(c.word) : otherModeLowLines(c.word), c.expected));
    }
}

TEST(CombinerText, ImageNamesAndFlushReasons) {
    // Format 1 lies between named formats yet has no name itself, so a range check alone wouldn't
    // be enough. Numbers without a name are printed in brackets.
    EXPECT_EQ(pixelFormatName(0), "G_IM_FMT_RGBA");
    EXPECT_EQ(pixelFormatName(1), "Unknown (1)");
    EXPECT_EQ(pixelFormatName(4), "G_IM_FMT_I");
    EXPECT_EQ(pixelFormatName(5), "Unknown (5)");
    EXPECT_EQ(pixelSizeName(3), "G_IM_SIZ_32b");
    EXPECT_EQ(pixelSizeName(4), "Unknown (4)");
    EXPECT_EQ(addressingName(3), "G_TX_MIRROR | G_TX_CLAMP");
    EXPECT_EQ(addressingName(9), "Unknown (9)");
    // Reasons 0 and 6 lie just outside the two ends, 1 and 5, that have texts of their own, and
    // both get the fallback sentence.
    EXPECT_STREQ(flushReasonText(0), "No valid reason provided.");
    EXPECT_STREQ(flushReasonText(6), "No valid reason provided.");
    EXPECT_STREQ(flushReasonText(1), "The next framebuffer pair samples from this color image.");
    EXPECT_STREQ(flushReasonText(5), "All display lists were processed.");
}

}  // namespace
}  // namespace Prism
