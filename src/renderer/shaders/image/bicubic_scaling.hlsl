// A cheap bicubic approximation: four nearest samples around the texel, blended with one
// fixed weight.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(BicubicCB);
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
// No declared format: the output may be any float-read format (8-bit, 16-bit or float).
[[vk::binding(2, 0)]] RWTexture2D<float4> gOutput;
[[vk::binding(3, 0)]] SamplerState gSampler;

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.OutputResolution.x || id.y >= gConstants.OutputResolution.y) return;
    const float a = asfloat(0x3EC5D175u);
    const float b = asfloat(0xBE800000u);
    const float w = asfloat(0x3F6AAAABu);
    const float2 p = float2(id.xy);
    const float2 p0 = p - 0.5 + a;
    const float2 p1 = p + 1.5 + b;
    const float2 size = float2(gConstants.OutputResolution);
    const float4 s00 = gInput.SampleLevel(gSampler, float2(p0.x, p0.y) / size, 0);
    const float4 s10 = gInput.SampleLevel(gSampler, float2(p1.x, p0.y) / size, 0);
    const float4 s01 = gInput.SampleLevel(gSampler, float2(p0.x, p1.y) / size, 0);
    const float4 s11 = gInput.SampleLevel(gSampler, float2(p1.x, p1.y) / size, 0);
    const float4 top = s11 + (s01 - s11) * w;
    const float4 bottom = s10 + (s00 - s10) * w;
    gOutput[id.xy] = top + (bottom - top) * w;
}
