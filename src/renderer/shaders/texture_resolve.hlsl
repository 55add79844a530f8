// Resolves a multisampled image: the mean of the SAMPLE_COUNT samples of the texel at
// TEXCOORD0 x uvScale + uvScroll.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(TextureCopyCB);
[[vk::binding(1, 0)]] Texture2DMS<float4, SAMPLE_COUNT> gInput;

float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
    int2 texel = int2(uv * gConstants.uvScale + gConstants.uvScroll);
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int s = 0; s < SAMPLE_COUNT; s++) sum += gInput.Load(texel, s);
    return sum / float(SAMPLE_COUNT);
}
