// Four-tap filter of a texture into a same-sized image; the weights depend on whether the
// texel lies inside, on an edge or in a corner of the texture.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(TextureCB);
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
// No declared format: the output may be any float-read format (8-bit, 16-bit or float).
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput;
[[vk::binding(3, 0)]] SamplerState gSampler;

float4 tapWeights(uint2 p, uint2 size) {
    const bool left = p.x == 0, right = p.x == size.x - 1, top = p.y == 0, bottom = p.y == size.y - 1;
    if (!left && !right && !top && !bottom) return float4(0.519827, 0.201164, 0.201164, 0.0778470);
    if (left && top) return float4(0.3757904, 0.237227, 0.237227, 0.1497556);
    if (right && top) return float4(0.6130174, 0.0, 0.3869826, 0.0);
    if (left && bottom) return float4(0.6130174, 0.3869826, 0.0, 0.0);
    if (right && bottom) return float4(1.0, 0.0, 0.0, 0.0);
    if (left) return float4(0.4419792, 0.2790104, 0.1710382, 0.1079722);
    if (right) return float4(0.7209896, 0.0, 0.2790104, 0.0);
    if (top) return float4(0.4419792, 0.1710382, 0.2790104, 0.1079722);
    return float4(0.7209896, 0.2790104, 0.0, 0.0);
}

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    const uint2 size = gConstants.TextureSize;
    if (id.x >= size.x || id.y >= size.y) return;
    const float2 p = float2(id.xy);
    const float2 texel = gConstants.TexelSize;
    const float4 t1 = gInput.SampleLevel(gSampler, (p + float2(0.1130175, 0.1130175)) * texel, 0);
    const float4 t2 = gInput.SampleLevel(gSampler, (p + float2(1.5, 0.1130172)) * texel, 0);
    const float4 t3 = gInput.SampleLevel(gSampler, (p + float2(0.1130172, 1.5)) * texel, 0);
    // The diagonal fetch stays inside the texture: on the last row or column its weight is 0,
    // and an unbounded read there could bring in a non-finite value that 0 does not cancel.
    const float4 t4 = gInput.Load(int3(min(id.xy + 1, size - 1), 0));
    const float4 w = tapWeights(id.xy, size);
    float4 result;
    [unroll] for (int c = 0; c < 4; c++) result[c] = dot(float4(t1[c], t2[c], t3[c], t4[c]), w);
    gOutput[id.xy] = result;
}
