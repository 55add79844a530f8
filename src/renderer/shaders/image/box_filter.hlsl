// Averages a ResolutionScale-sized block of the input into each output texel. The input
// coordinate is clamped as an unsigned number, so a negative coordinate (a misalignment
// reaching past the left or top edge) reads the last row or column.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(BoxFilterCB);
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
// No declared format: the output may be any float-read format (8-bit, 16-bit or float).
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput;

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const int2 scale = gConstants.ResolutionScale;
    const uint2 last = uint2(gConstants.Resolution) - 1;
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int j = 0; j < scale.y; j++) {
        for (int i = 0; i < scale.x; i++) {
            const int2 at = int2(id.xy) * scale + int2(i, j) + gConstants.Misalignment;
            sum += gInput.Load(int3(min(uint2(at), last), 0));
        }
    }
    // Writes past the output image are dropped by the bound below, not left to the device.
    uint width, height;
    gOutput.GetDimensions(width, height);
    if (id.x < width && id.y < height) gOutput[id.xy] = sum / float(scale.x * scale.y);
}
