// Motion blur along the per-pixel flow, then exposure and tone mapping into 0 .. 1.
#include "shader_interfaces.h"

[[vk::binding(0, 0)]] ConstantBuffer<RaytracingParams> RtParams;
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
[[vk::binding(2, 0)]] Texture2D<float2> gFlow;
[[vk::binding(3, 0)]] Texture2D<float> gLumaAvg;
[[vk::binding(4, 0)]] SamplerState gSampler;

float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
    const float strength = RtParams.motionBlurStrength;
    const uint samples = RtParams.motionBlurSamples;
    const float2 flow = gFlow.SampleLevel(gSampler, uv, 0).xy / RtParams.resolution.xy;
    float3 color;
    if (strength > 0.0 && samples > 0 && length(flow) > 0.000001) {
        color = float3(0.0, 0.0, 0.0);
        const float step = strength / float(samples);
        for (uint i = 0; i < samples; i++) {
            const float2 at = saturate(uv - flow * strength * 0.5 + flow * float(i) * step);
            color += gInput.SampleLevel(gSampler, at, 0).rgb;
        }
        color /= float(samples);
    } else {
        color = gInput.SampleLevel(gSampler, uv, 0).rgb;
    }
    color = max(color, 0.0) * (RtParams.tonemapExposure / gLumaAvg.Load(int3(0, 0, 0)));
    color = saturate((color - RtParams.tonemapBlack) / (RtParams.tonemapWhite - RtParams.tonemapBlack));
    return float4(color, 1.0);
}
