// Zeroes the luminance histogram: invocation (x, y) clears the word holding byte x * y, so a
// dispatch of 8 x 8 groups reaches all 64 bins. Products past the 64 bins write nothing.
#include "shader_interfaces.h"

[[vk::binding(0, 0)]] RWByteAddressBuffer LuminanceHistogram;

static const uint kHistogramBytes = 64 * 4;

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const uint address = (id.x * id.y) & ~3u;
    if (address < kHistogramBytes) LuminanceHistogram.Store(address, 0u);
}
