// Counts the luminance of an HDR image into 64 bins: bin 0 holds black, bins 1 to 63 the
// range minLuminance .. minLuminance + 1 / oneOverLuminanceRange. Each group counts into
// shared memory first, then adds its counts to the buffer.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(LuminanceHistogramCB);
[[vk::binding(1, 0)]] Texture2D<float4> HDRTexture;
[[vk::binding(2, 0)]] RWByteAddressBuffer LuminanceHistogram;

groupshared uint gBins[64];

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID, uint local : SV_GroupIndex) {
    gBins[local] = 0;
    GroupMemoryBarrierWithGroupSync();
    if (id.x < gConstants.inputWidth && id.y < gConstants.inputHeight) {
        const float3 color = HDRTexture.Load(int3(id.xy, 0)).rgb;
        const float luminance = dot(color, float3(0.2127, 0.7152, 0.0722));
        uint bin = 0;
        if (luminance >= 0.000001) {
            const float position = saturate((luminance - gConstants.minLuminance) * gConstants.oneOverLuminanceRange);
            bin = uint(position * 62.0 + 1.0);
        }
        InterlockedAdd(gBins[bin], 1u);
    }
    GroupMemoryBarrierWithGroupSync();
    LuminanceHistogram.InterlockedAdd(local * 4, gBins[local]);
}
