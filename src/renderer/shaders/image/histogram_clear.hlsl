// Zeroes the luminance histogram: invocation (x, y) clears the word holding byte x * y, so a
// dispatch of 8 x 8 groups reaches all 64 bins.
#include "shader_interfaces.h"

[[vk::binding(0, 0)]] RWByteAddressBuffer LuminanceHistogram;

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const uint address = (id.x * id.y) & ~3u;
    uint size;
    LuminanceHistogram.GetDimensions(size);
    if (address + 4 <= size) LuminanceHistogram.Store(address, 0u);
}
