// Resolves a multisampled texel (SAMPLE_COUNT samples) to the average of its samples, at the
// texel chosen like textureCopy's.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(TextureCopyCB);
[[vk::binding(1, 0)]] Texture2DMS<float4, SAMPLE_COUNT> gInput;

float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
    const int2 texel = int2(uv * gConstants.uvScale + gConstants.uvScroll);
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    [unroll] for (int s = 0; s < SAMPLE_COUNT; s++) sum += gInput.Load(texel, s);
    return sum / float(SAMPLE_COUNT);
}
