#pragma once
// Plain C++ models of the framebuffer-word routines the conversion shaders share (byte
// order, the 16-bit depth word both ways, the 16-bit and 32-bit colour words, dithering; the
// per-texel random seed is imageref::initRand) and of the format reinterpretation.
// Arithmetic is done in 32-bit floats in the shaders' order, so a GPU read-back compares word
// for word.
#include <cstdint>

#include "common/vector_types.h"
#include "shaders/shader_interfaces.h"

namespace fbref {

using Prism::float4;

float roundEven(float x);
uint32_t swapForSiz(uint32_t word, uint32_t siz);
float depth16ToFloat(uint32_t word);
uint32_t floatToDepth16(float depth);
float4 rgba16ToFloat4(uint32_t word);
// A colour word (already in host order) as the framebuffer read decodes it: 8-bit intensity,
// RGBA16, RGBA32 (its fourth byte, the coverage byte, rotated to the target's coverage unit),
// anything else (0, 0, 0, 0).
float4 uintToFloat4(uint32_t word, uint32_t siz, uint32_t fmt, bool usesHDR);
uint32_t float4ToRGBA16(float4 color, uint32_t dither, bool usesHDR);
// The coverage (alpha modulo 8) goes to the top three bits of the fourth byte.
uint32_t float4ToRGBA32(float4 color, bool usesHDR);
uint32_t ditherPatternValue(uint32_t pattern, uint32_t x, uint32_t y, uint32_t seed);

// The buffer element the colour write-back stores for texel (x, y) of a target `width` texels
// wide (console byte order, one element per texel).
uint32_t colorElement(float4 color, uint32_t x, uint32_t y, uint32_t width, uint32_t siz, uint32_t fmt, uint32_t ditherPattern,
                      uint32_t ditherRandomSeed, bool usesHDR);

// What the reinterpretation writes at output texel (x, y) for colour `c` read at
// `sourceX`; `tlut` is the 4096 bytes of texture memory.
float4 reinterpret(float4 c, uint32_t x, uint32_t y, uint32_t sourceX, const Prism::interop::FbReinterpretCB& k, const uint8_t* tlut);

}  // namespace fbref
