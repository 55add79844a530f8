// Shrinks an image by whole factors: each output texel is the mean of the ResolutionScale.x x
// ResolutionScale.y input texels it covers, shifted by Misalignment; input coordinates are
// clamped to the image (as unsigned numbers, so a negative one takes the last texel).
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(BoxFilterCB);
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput;

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    uint outWidth, outHeight;
    gOutput.GetDimensions(outWidth, outHeight);
    if (id.x >= outWidth || id.y >= outHeight) return;
    int2 scale = gConstants.ResolutionScale;
    uint2 last = uint2(gConstants.Resolution) - 1;
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int j = 0; j < scale.y; j++) {
        for (int i = 0; i < scale.x; i++) {
            int2 c = int2(id.xy) * scale + int2(i, j) + gConstants.Misalignment;
            sum += gInput.Load(int3(min(uint2(c), last), 0));
        }
    }
    gOutput[id.xy] = sum / float(scale.x * scale.y);
}
