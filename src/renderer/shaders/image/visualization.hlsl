// Shows one of the frame renderer's buffers in place of the frame (a debugging view), chosen
// by visualizationMode.
#include "shader_interfaces.h"

[[vk::binding(25, 0)]] ConstantBuffer<RaytracingParams> RtParams;
[[vk::binding(46, 0)]] RWTexture2D<float4> gShadingPosition;
[[vk::binding(47, 0)]] RWTexture2D<float4> gShadingNormal;
[[vk::binding(48, 0)]] RWTexture2D<float4> gShadingSpecular;
[[vk::binding(49, 0)]] RWTexture2D<float4> gDiffuse;
[[vk::binding(50, 0)]] RWTexture2D<int> gInstanceId;
[[vk::binding(51, 0)]] RWTexture2D<float4> gDirectLightAccum;
[[vk::binding(52, 0)]] RWTexture2D<float4> gIndirectLightAccum;
[[vk::binding(53, 0)]] RWTexture2D<float4> gReflection;
[[vk::binding(54, 0)]] RWTexture2D<float4> gRefraction;
[[vk::binding(55, 0)]] RWTexture2D<float4> gTransparent;
[[vk::binding(56, 0)]] RWTexture2D<float2> gFlow;
[[vk::binding(57, 0)]] RWTexture2D<float4> gReactiveMask;
[[vk::binding(58, 0)]] RWTexture2D<float4> gLockMask;
[[vk::binding(60, 0)]] RWTexture2D<float> gDepth;
[[vk::binding(65, 0)]] RWTexture2D<float4> gFilteredDirectLight;
[[vk::binding(66, 0)]] RWTexture2D<float4> gFilteredIndirectLight;

// Sixteen rounds of the TEA permutation on (a, b): a well-mixed seed from two numbers.
uint initRand(uint a, uint b) {
    uint sum = 0;
    for (int i = 0; i < 16; i++) {
        sum += 0x9E3779B9u;
        a += ((b << 4) + 0xA341316Cu) ^ (b + sum) ^ ((b >> 5) + 0xC8013EA4u);
        b += ((a << 4) + 0xAD90777Du) ^ (a + sum) ^ ((a >> 5) + 0x7E95761Eu);
    }
    return a;
}

float nextRand(inout uint s) {
    s = s * 1664525u + 1013904223u;
    return float(s & 0xFFFFFFu) / 16777216.0;
}

float4 rgb(float4 v) { return float4(v.rgb, 1.0); }
float4 encoded(float4 v) { return float4(pow(v.rgb, asfloat(0x3EE8BA2Fu)), 1.0); }
float4 grey(float v) { return float4(v, v, v, 1.0); }

float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
    const int2 texel = int2(uv * RtParams.resolution.xy);
    switch (RtParams.visualizationMode) {
        case 1: return rgb(gShadingPosition[texel]);
        case 2: return rgb(gShadingNormal[texel]);
        case 3: return rgb(gShadingSpecular[texel]);
        case 4: return encoded(gDiffuse[texel]);
        case 5: {
            const int id = gInstanceId[texel];
            if (id < 0) return float4(0.0, 0.0, 0.0, 0.0);
            uint s = initRand(uint(id), 0u);
            const float r = nextRand(s);
            const float g = nextRand(s);
            const float b = nextRand(s);
            return float4(r, g, b, 1.0);
        }
        case 6: return encoded(gDirectLightAccum[texel]);
        case 7: return encoded(gFilteredDirectLight[texel]);
        case 8: return encoded(gIndirectLightAccum[texel]);
        case 9: return encoded(gFilteredIndirectLight[texel]);
        case 10: return rgb(gReflection[texel]);
        case 11: return rgb(gRefraction[texel]);
        case 12: return rgb(gTransparent[texel]);
        case 13: {
            // One flow arrow per 32 x 32 cell, drawn from the cell's centre.
            const float2 p = float2(texel);
            const float2 c = floor(p / 32.0) * 32.0 + 16.0;
            const float2 end = c + round(gFlow[int2(c)]);
            const float2 d = end - c;
            const float len2 = dot(d, d);
            const float t = len2 > 0.0 ? saturate(dot(p - c, d) / len2) : 0.0;
            return length(p - (c + d * t)) < 1.0 ? float4(1.0, 1.0, 1.0, 1.0) : float4(0.0, 0.0, 0.0, 0.0);
        }
        case 14: return grey(gReactiveMask[texel].x);
        case 15: return grey(gLockMask[texel].x);
        case 16: return grey(gDepth[texel]);
        default: return float4(0.5, 0.5, 0.5, 1.0);
    }
}
