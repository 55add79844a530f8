// Combiner, blender and other-mode words as the debugger shows them.
#include "inspector/combiner_text.h"

#include <cstdarg>
#include <cstdio>

namespace Prism {

namespace {

// Shifts the wanted bits down to bit 0 and masks off the rest: field(0x00300000, 20, 2) gives 3.
// `bits` has to stay below 32, because shifting 1u by 32 is undefined.
uint32_t field(uint64_t word, uint32_t low, uint32_t bits) { return uint32_t(word >> low) & ((1u << bits) - 1u); }

// The four raw fields of one cycle, colour or alpha: A, B, C, D.
struct CombinerFields {
    uint32_t a, b, c, d;
};

// In both cycles A and C come from the low word and B and D from the high word. The widths are 4,
// 4, 5 and 3 bits, so C can select up to 31 while D stops at 7.
CombinerFields colorFields(uint64_t combine, bool second) {
    const uint32_t lo = uint32_t(combine), hi = uint32_t(combine >> 32);
    if (!second) return {field(lo, 20, 4), field(hi, 28, 4), field(lo, 15, 5), field(hi, 15, 3)};
    return {field(lo, 5, 4), field(hi, 24, 4), field(lo, 0, 5), field(hi, 6, 3)};
}

// The first cycle is split over both words, the second lies wholly in the high word. Each field is
// three bits wide, which keeps it within the eight-entry alpha name tables.
CombinerFields alphaFields(uint64_t combine, bool second) {
    const uint32_t lo = uint32_t(combine), hi = uint32_t(combine >> 32);
    if (!second) return {field(lo, 12, 3), field(hi, 12, 3), field(lo, 9, 3), field(hi, 9, 3)};
    return {field(hi, 21, 3), field(hi, 3, 3), field(hi, 18, 3), field(hi, 0, 3)};
}

// The same raw number means different inputs in different slots, so each slot has its own mapping
// to the shared codes of colorCombinerInputName. Raw 7, for example, becomes 16 (C_NOISE) in A, 17
// (C_K4) in B, 8 (C_COMBINED_ALPHA) in C and 20 (C_ZERO) in D.
uint32_t colorCodeA(uint32_t raw) { return raw <= 5 ? raw : raw == 6 ? 19 : raw == 7 ? 16 : 20; }
uint32_t colorCodeB(uint32_t raw) { return raw <= 5 ? raw : raw == 6 ? 6 : raw == 7 ? 17 : 20; }
uint32_t colorCodeC(uint32_t raw) {
    // Holds the codes for raw 6 to 15. The run is regular up to raw 14, which gives 15; raw 15
    // then jumps to 18 (C_K5), since 16 and 17 belong to slots A and B. Raw 16 to 31 read as zero.
    static const uint32_t upper[10] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 18};
    return raw <= 5 ? raw : raw <= 15 ? upper[raw - 6] : 20;
}
uint32_t colorCodeD(uint32_t raw) { return raw <= 5 ? raw : raw == 6 ? 19 : 20; }

const char* const kAlphaABD[8] = {"A_COMBINED", "A_TEXEL0", "A_TEXEL1", "A_PRIMITIVE", "A_SHADE", "A_ENVIRONMENT", "A_ONE", "A_ZERO"};
// Slot C differs from A, B and D at 0 and 6, where it selects a LOD fraction instead of the
// combined alpha or one.
const char* const kAlphaC[8] = {"A_LOD_FRACTION", "A_TEXEL0", "A_TEXEL1", "A_PRIMITIVE", "A_SHADE", "A_ENVIRONMENT", "A_PRIM_LOD_FRAC", "A_ZERO"};

// The number in brackets is the raw selector, not the shared code, so C_ZERO may appear as 15 in
// one slot and 7 in another. Names have at most 17 characters and selectors two digits, so the
// text fits the buffer.
std::string formula(const char* na, uint32_t a, const char* nb, uint32_t b, const char* nc, uint32_t c, const char* nd, uint32_t d) {
    char text[160];
    std::snprintf(text, sizeof(text), "(%s(%u) - %s(%u)) * %s(%u) + %s(%u)", na, a, nb, b, nc, c, nd, d);
    return text;
}

// P and M share this table, while A and B have one each. analyseBlender compares against these
// positions as bare numbers: 1 in P or M is the framebuffer colour, 3 in A or B is zero, and 0 in
// B is one minus A. Reordering a table would make the listing disagree with the analysis.
const char* const kBlendPM[4] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
const char* const kBlendA[4] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
const char* const kBlendB[4] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};

// P, A, M, B of a blender cycle.
struct BlendCycle {
    uint32_t p, a, m, b;
};
// The two cycles are interleaved in bits 16 to 31: each field of the second cycle sits two bits
// below its counterpart in the first.
BlendCycle blendCycle(uint32_t otherModeL, int cycle) {
    if (cycle == 0) return {field(otherModeL, 30, 2), field(otherModeL, 26, 2), field(otherModeL, 22, 2), field(otherModeL, 18, 2)};
    return {field(otherModeL, 28, 2), field(otherModeL, 24, 2), field(otherModeL, 20, 2), field(otherModeL, 16, 2)};
}

// Declared apart from the definition because GCC rejects a trailing attribute on a definition.
// With it the compiler checks the arguments against the format string.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Text beyond 255 characters is cut off rather than written past the buffer.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// The index is not checked. Callers pass a two-bit field with a table of four names.
std::string named(const char* label, const char* const* names, uint32_t index) { return std::string(label) + " " + names[index]; }

}  // namespace

const char* colorCombinerInputName(uint32_t code) {
    static const char* const names[21] = {"C_COMBINED", "C_TEXEL0", "C_TEXEL1", "C_PRIMITIVE", "C_SHADE", "C_ENVIRONMENT",
                                          "C_KEY_CENTER", "C_KEY_SCALE", "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA", "C_TEXEL1_ALPHA",
                                          "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA", "C_ENV_ALPHA", "C_LOD_FRACTION", "C_PRIM_LOD_FRAC",
                                          "C_NOISE", "C_K4", "C_K5", "C_ONE", "C_ZERO"};
    return code < 21 ? names[code] : "C_UNKNOWN";
}

std::string colorCombinerText(uint64_t combine, uint32_t cycle) {
    const CombinerFields f = colorFields(combine, cycle != 0);
    return formula(colorCombinerInputName(colorCodeA(f.a)), f.a, colorCombinerInputName(colorCodeB(f.b)), f.b,
                   colorCombinerInputName(colorCodeC(f.c)), f.c, colorCombinerInputName(colorCodeD(f.d)), f.d);
}

std::string alphaCombinerText(uint64_t combine, uint32_t cycle) {
    const CombinerFields f = alphaFields(combine, cycle != 0);
    return formula(kAlphaABD[f.a], f.a, kAlphaABD[f.b], f.b, kAlphaC[f.c], f.c, kAlphaABD[f.d], f.d);
}

BlenderAnalysis analyseBlender(uint64_t otherMode) {
    const uint32_t low = uint32_t(otherMode), high = uint32_t(otherMode >> 32);
    BlenderAnalysis r;
    const uint32_t cycleType = field(high, 20, 2);
    // Types 2 and 3, copy and fill, use no blender cycles.
    r.cyclesUsed = cycleType == 0 ? 1 : cycleType == 1 ? 2 : 0;
    const bool forceBlender = field(low, 14, 1) != 0;
    // Without the force bit the last cycle is left out: a two-cycle mode computes one and a
    // one-cycle mode none. The result is at most 2, the size of the per-cycle arrays.
    r.cyclesComputed = forceBlender ? r.cyclesUsed : (r.cyclesUsed > 0 ? r.cyclesUsed - 1 : 0);
    for (int i = 0; i < r.cyclesComputed; i++) {
        const BlendCycle c = blendCycle(low, i);
        // A cycle passes a colour through when P and M are the same and their weights are A and
        // one minus A, or when one of the two weights is zero and only the other input counts.
        r.passthrough[i] = (c.p == c.m && c.b == 0) || c.b == 3 || c.a == 3;
        // Weights A and one minus A add up to one. With any other B the sum can exceed it: A at
        // 1.0 and B at ONE give P + M.
        r.numeratorCanOverflow[i] = !r.passthrough[i] && c.b != 0;
        r.usesFramebufferColor[i] = c.p == 1 || c.m == 1;
    }
    // With no computed cycle, simpleEmulation keeps its default of true.
    if (r.cyclesComputed == 1) {
        r.simpleEmulation = !(r.usesFramebufferColor[0] && r.numeratorCanOverflow[0]);
    } else if (r.cyclesComputed == 2) {
        // The first cycle is judged more strictly than the second: reading the framebuffer there
        // rules out simple emulation unless the cycle is a passthrough, even if its numerator
        // cannot overflow.
        r.simpleEmulation = !((r.usesFramebufferColor[0] && !r.passthrough[0]) ||
                              (r.usesFramebufferColor[1] && r.numeratorCanOverflow[1]));
    }
    if (!r.simpleEmulation && r.cyclesComputed == 2) {
        const BlendCycle c0 = blendCycle(low, 0), c1 = blendCycle(low, 1);
        // Both cycles blend the combiner or blender colour with the framebuffer by combiner alpha.
        // Such a mode also meets the looser condition below, which leaves A free and bars only the
        // framebuffer from the first P, so this test must come first. If neither matches,
        // approximation stays 0.
        if (c0.m == 1 && c1.m == 1 && c0.p == 0 && c0.a == 0 && c0.b == 0 && c1.p == 0 && c1.a == 0 && c1.b == 0) {
            r.approximation = 1;
        } else if (c0.m == 1 && c1.m == 1 && c1.b == 0 && c0.b == 0 && c1.p == 0 && c0.p != 1) {
            r.approximation = 2;
        }
    }
    return r;
}

std::vector<TextLine> otherModeLowLines(uint32_t l) {
    // Value 2 has no name here; the entry keeps G_AC_DITHER at index 3.
    static const char* const compare[4] = {"G_AC_NONE", "G_AC_THRESHOLD", "UNKNOWN", "G_AC_DITHER"};
    static const char* const coverage[4] = {"CVG_DST_CLAMP", "CVG_DST_WRAP", "CVG_DST_FULL", "CVG_DST_SAVE"};
    static const char* const zmode[4] = {"ZMODE_OPA", "ZMODE_INTER", "ZMODE_XLU", "ZMODE_DEC"};
    return {
        {0, named("Alpha compare:", compare, field(l, 0, 2))},
        {0, named("Coverage destination:", coverage, field(l, 8, 2))},
        {0, printed("Coverage multiply alpha: %d", int(field(l, 12, 1)))},
        {0, printed("Alpha coverage select: %d", int(field(l, 13, 1)))},
        {0, printed("Color on coverage: %d", int(field(l, 7, 1)))},
        {0, printed("Anti-aliasing enabled: %d", int(field(l, 3, 1)))},
        {0, field(l, 2, 1) ? "Z source: G_ZS_PRIM" : "Z source: G_ZS_PIXEL"},
        {0, printed("Z compare: %d", int(field(l, 4, 1)))},
        {0, printed("Z update: %d", int(field(l, 5, 1)))},
        {0, named("Z mode:", zmode, field(l, 10, 2))},
    };
}

// Bit positions count from the start of the high word, so the cycle type at bit 20 is bit 52 of
// the combined other mode.
std::vector<TextLine> otherModeHighLines(uint32_t h) {
    static const char* const cycle[4] = {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"};
    static const char* const filter[4] = {"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"};
    static const char* const detail[4] = {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL", "G_TD_SHARPEN | G_TD_DETAIL"};
    static const char* const lut[4] = {"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"};
    static const char* const alphaDither[4] = {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"};
    static const char* const rgbDither[4] = {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"};
    return {
        {0, named("Cycle type:", cycle, field(h, 20, 2))},
        {0, named("Texture filtering:", filter, field(h, 12, 2))},
        {0, named("Texture detail:", detail, field(h, 17, 2))},
        {0, named("Texture LUT:", lut, field(h, 14, 2))},
        {0, named("Alpha Dither:", alphaDither, field(h, 4, 2))},
        {0, named("RGB Dither:", rgbDither, field(h, 6, 2))},
        {0, printed("Combiner key: %s", field(h, 8, 1) ? "G_CK_KEY" : "G_CK_NONE")},
        {0, printed("Texture LOD: %s", field(h, 16, 1) ? "G_TL_LOD" : "G_TL_TILE")},
        {0, printed("Texture perspective: %s", field(h, 19, 1) ? "G_TP_PERSP" : "G_TP_NONE")},
    };
}

std::vector<TextLine> blenderLines(uint64_t otherMode) {
    const BlenderAnalysis r = analyseBlender(otherMode);
    std::vector<TextLine> lines = {
        {0, printed("Blender cycles used: %d", r.cyclesUsed)},
        {0, printed("Blender cycles computed: %d", r.cyclesComputed)},
        {0, printed("Blender simple emulation: %d", int(r.simpleEmulation))},
    };
    if (!r.simpleEmulation) lines.push_back({0, printed("Blender approximation: %d", r.approximation)});
    // Both cycles are listed even when fewer are computed. The flags of a cycle that was not
    // computed show their default of 0.
    for (int i = 0; i < 2; i++) {
        const BlendCycle c = blendCycle(uint32_t(otherMode), i);
        lines.push_back({0, printed("Cycle #%d:", i)});
        lines.push_back({1, printed("P: %s", kBlendPM[c.p])});
        lines.push_back({1, printed("M: %s", kBlendPM[c.m])});
        lines.push_back({1, printed("A: %s", kBlendA[c.a])});
        lines.push_back({1, printed("B: %s", kBlendB[c.b])});
        std::string color = printed("Color = (%s * %s + %s * %s)", kBlendPM[c.p], kBlendA[c.a], kBlendPM[c.m], kBlendB[c.b]);
        // Only the last computed cycle shows the division by the sum of the weights. With none
        // computed the comparison is against -1 and neither cycle gets it.
        if (i == r.cyclesComputed - 1) color += printed(" / (%s + %s)", kBlendA[c.a], kBlendB[c.b]);
        lines.push_back({1, color});
        if (!r.simpleEmulation) {
            lines.push_back({1, printed("Passthrough: %d", int(r.passthrough[i]))});
            lines.push_back({1, printed("Numerator can overflow: %d", int(r.numeratorCanOverflow[i]))});
            lines.push_back({1, printed("Uses framebuffer color: %d", int(r.usesFramebufferColor[i]))});
        }
    }
    return lines;
}

std::string pixelFormatName(uint32_t format) {
    // The null entry marks format 1 as unnamed, so it falls through to "Unknown (1)" like values
    // from 5 up.
    static const char* const names[5] = {"G_IM_FMT_RGBA", nullptr, "G_IM_FMT_CI", "G_IM_FMT_IA", "G_IM_FMT_I"};
    if (format < 5 && names[format] != nullptr) return names[format];
    return printed("Unknown (%d)", int(format));
}

std::string pixelSizeName(uint32_t size) {
    static const char* const names[4] = {"G_IM_SIZ_4b", "G_IM_SIZ_8b", "G_IM_SIZ_16b", "G_IM_SIZ_32b"};
    return size < 4 ? std::string(names[size]) : printed("Unknown (%d)", int(size));
}

std::string addressingName(uint32_t mode) {
    static const char* const names[4] = {"G_TX_WRAP", "G_TX_MIRROR", "G_TX_CLAMP", "G_TX_MIRROR | G_TX_CLAMP"};
    return mode < 4 ? std::string(names[mode]) : printed("Unknown (%d)", int(mode));
}

const char* flushReasonText(uint32_t reason) {
    static const char* const reasons[5] = {"The next framebuffer pair samples from this color image.",
                                           "The next framebuffer pair samples from this depth image.",
                                           "The color image was changed.", "The depth image was changed.",
                                           "All display lists were processed."};
    // Reasons start at 1, so 0 and values above 5 get the fallback text.
    return reason >= 1 && reason <= 5 ? reasons[reason - 1] : "No valid reason provided.";
}

}  // namespace Prism
