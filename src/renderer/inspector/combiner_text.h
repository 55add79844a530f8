#pragma once
// The RDP's combine, other-mode and image words as text for the debugger: combiner formulas,
// other-mode lines, the blender analysis, and the names of pixel formats, sizes and tile
// addressing. Pure functions of the words they are given.
#include <cstdint>
#include <string>
#include <vector>

namespace Prism {

// One line of text in a listing, `indent` steps in.
struct TextLine {
    int indent = 0;
    std::string text;
    bool operator==(const TextLine&) const = default;
};

// The name of a colour-combiner input code (0..20), "C_UNKNOWN" for any other.
const char* colorCombinerInputName(uint32_t code);
// The formula of one cycle (0, or any other value for cycle 1) of the combine words `combine`
// (low half the first command word), e.g. "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)".
std::string colorCombinerText(uint64_t combine, uint32_t cycle);
std::string alphaCombinerText(uint64_t combine, uint32_t cycle);

// What the blender emulation can do with one other mode (low word in the low half).
struct BlenderAnalysis {
    int cyclesUsed = 0;
    int cyclesComputed = 0;
    bool passthrough[2] = {};
    bool numeratorCanOverflow[2] = {};
    bool usesFramebufferColor[2] = {};
    bool simpleEmulation = true;
    int approximation = 0;
};
BlenderAnalysis analyseBlender(uint64_t otherMode);

std::vector<TextLine> otherModeLowLines(uint32_t otherModeL);
std::vector<TextLine> otherModeHighLines(uint32_t otherModeH);
// The analysis lines: cycles, simple emulation, approximation, then both cycles' P, M, A, B.
std::vector<TextLine> blenderLines(uint64_t otherMode);

std::string pixelFormatName(uint32_t format);
std::string pixelSizeName(uint32_t size);
std::string addressingName(uint32_t mode);
// Why a framebuffer pair ended (1..5), or "No valid reason provided.".
const char* flushReasonText(uint32_t reason);

}  // namespace Prism
