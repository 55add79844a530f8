// Turns the luminance histogram into the average luminance of the image and moves the stored
// exposure luminance toward it, at a speed set by timeDelta and tau.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(HistogramAverageCB);
[[vk::binding(1, 0)]] ByteAddressBuffer LuminanceHistogram;
[[vk::binding(2, 0)]] RWTexture2D<float> LuminanceOutput;

groupshared float gWeighted[64];

[numthreads(8, 8, 1)]
void CSMain(uint local : SV_GroupIndex) {
    const uint count = LuminanceHistogram.Load(local * 4);
    gWeighted[local] = float(count) * float(local);
    GroupMemoryBarrierWithGroupSync();
    for (uint stride = 32; stride > 0; stride >>= 1) {
        if (local < stride) gWeighted[local] += gWeighted[local + stride];
        GroupMemoryBarrierWithGroupSync();
    }
    if (local != 0) return;
    // Signed, so a black count above pixelCount divides by 1 instead of by a wrapped number.
    const int counted = max(int(gConstants.pixelCount) - int(count), 1);
    const float meanBin = gWeighted[0] / float(counted) - 1.0;
    const float target = meanBin / 62.0 * gConstants.luminanceRange + gConstants.minLuminance;
    float previous = LuminanceOutput[uint2(0, 0)];
    if (isinf(previous) || isnan(previous)) previous = 1.0;
    const float adapted = previous + (target - previous) * (1.0 - exp(-gConstants.timeDelta * gConstants.tau));
    LuminanceOutput[uint2(0, 0)] = max(adapted, 0.000001);
}
