#pragma once
// The console's pixel encodings to and from Float4 colours (red, green, blue, alpha in x, y,
// z, w, normally 0 to 1). Pixels are host integers in the console pixel's own bit order: a
// 16-bit pixel has red in its top five bits, a 32-bit pixel red in its top byte.
#include <cstdint>

#include "framebuffers/matrix_math.h"

namespace Prism {

// RGBA 5-5-5-1; each 5-bit channel widened to 8 bits ((c << 3) | (c >> 2)) and divided by 255.
Float4 decodeRGBA16(uint16_t pixel);
// 0xRRGGBBAA, each byte divided by 255.
Float4 decodeRGBA32(uint32_t pixel);
// What a render target holds for a 32-bit framebuffer pixel 0xRRGGBBAA: the colour bytes
// divided by 255, and the fourth byte, which keeps the pixel's coverage in its top three bits,
// rotated left by three bits so that the coverage is the alpha value modulo 8 (the target's
// unit: 1/255, or 1/65535 with 16 bits per channel). The frame's conversion shaders rotate it
// back when they write the target out (framebuffer_words.hlsl).
Float4 targetColorOfRGBA32(uint32_t pixel, bool usesHDR);
// 0xRRGGBBAA. Each channel is scaled by 255 and clamped (NaN gives 255); a fraction above one
// half rounds up, an exact half rounds down.
uint32_t encodeRGBA32(const Float4& color);
// The console's 16-bit depth (3-bit exponent, 11-bit mantissa, 2 ignored slope bits) as a
// depth in 0 to 1.
float decodeDepth16(uint16_t depth);

}  // namespace Prism
