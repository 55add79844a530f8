// Composes the lighting buffers into one image: lit diffuse (where the diffuse alpha says the
// surface is lit) plus reflection, refraction and transparency. The output is gamma-encoded.
#include "shader_interfaces.h"

[[vk::binding(0, 0)]] SamplerState gSampler;
[[vk::binding(2, 0)]] Texture2D<float4> gDiffuse;
[[vk::binding(3, 0)]] Texture2D<float4> gDirectLight;
[[vk::binding(4, 0)]] Texture2D<float4> gIndirectLight;
[[vk::binding(5, 0)]] Texture2D<float4> gReflection;
[[vk::binding(6, 0)]] Texture2D<float4> gRefraction;
[[vk::binding(7, 0)]] Texture2D<float4> gTransparent;

float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
    const float encode = asfloat(0x3EE8BA2Fu);
    const float4 diffuse = gDiffuse.SampleLevel(gSampler, uv, 0);
    const float3 unlit = pow(diffuse.rgb, encode);
    if (diffuse.a <= 0.000001) return float4(unlit, 1.0);
    const float3 direct = gDirectLight.SampleLevel(gSampler, uv, 0).rgb;
    const float3 indirect = gIndirectLight.SampleLevel(gSampler, uv, 0).rgb;
    const float3 reflection = gReflection.SampleLevel(gSampler, uv, 0).rgb;
    const float3 refraction = gRefraction.SampleLevel(gSampler, uv, 0).rgb;
    const float3 transparent = gTransparent.SampleLevel(gSampler, uv, 0).rgb;
    const float3 lit = pow(diffuse.rgb * (direct + indirect), encode);
    return float4(unlit + (lit - unlit) * diffuse.a + reflection + refraction + transparent, 1.0);
}
