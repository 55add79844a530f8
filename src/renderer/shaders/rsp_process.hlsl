// Screen-space vertices for drawing: each vertex is transformed, fogged, texture-mapped (with
// the console's texture generation from a look-at pair) and lit as the geometry coprocessor
// does it. One thread per vertex, 64 a group.
#include "shader_interfaces.h"
#include "rsp_common.hlsl"

PRISM_PUSH_CONSTANTS(RSPProcessCB);
[[vk::binding(1, 0)]] Buffer<float> srcPos;
[[vk::binding(2, 0)]] Buffer<float> srcVel;
[[vk::binding(3, 0)]] Buffer<float> srcTc;
[[vk::binding(4, 0)]] Buffer<float> srcTcVel;
[[vk::binding(5, 0)]] Buffer<uint> srcCol;
[[vk::binding(6, 0)]] Buffer<int> srcNorm;
[[vk::binding(7, 0)]] Buffer<uint> srcViewProjIndices;
[[vk::binding(8, 0)]] Buffer<uint> srcWorldIndices;
[[vk::binding(9, 0)]] Buffer<uint> srcFogIndices;
[[vk::binding(10, 0)]] Buffer<uint> srcLightIndices;
[[vk::binding(11, 0)]] Buffer<uint> srcLightCounts;
[[vk::binding(12, 0)]] Buffer<uint> srcLookAtIndices;
[[vk::binding(13, 0)]] StructuredBuffer<RSPViewport> rspViewportVector;
[[vk::binding(14, 0)]] StructuredBuffer<RSPFog> rspFogVector;
[[vk::binding(15, 0)]] StructuredBuffer<RSPLight> rspLightVector;
[[vk::binding(16, 0)]] StructuredBuffer<RSPLookAt> rspLookAtVector;
[[vk::binding(17, 0)]] StructuredBuffer<float4x4> viewProjTransforms;
[[vk::binding(18, 0)]] StructuredBuffer<float4x4> worldTransforms;
[[vk::binding(19, 0)]] RWStructuredBuffer<float4> dstPos;
[[vk::binding(20, 0)]] RWStructuredBuffer<float2> dstTc;
[[vk::binding(21, 0)]] RWStructuredBuffer<float4> dstCol;

// 1024 / pi as a 32-bit float: a look-at angle of pi spans 1024 texels.
static const float kAngleScale = 325.9493;
// Attenuations at or above this wrap around (the coprocessor keeps only the fraction).
static const float kAttenuationWrap = asfloat(0x3F800008u);

// acos to within a few float steps on every device: drivers' own acos may be off by 1e-4
// radians, a tenth of a texel of the generated coordinate. A polynomial in x times
// sqrt(1 - x) on [0, 1] (error below 2e-8), mirrored for negative x.
float2 AcosPrecise(float2 x) {
    float2 a = abs(x);
    float2 p = -0.0012624911;
    p = p * a + 0.0066700901;
    p = p * a - 0.0170881256;
    p = p * a + 0.0308918810;
    p = p * a - 0.0501743046;
    p = p * a + 0.0889789874;
    p = p * a - 0.2145988016;
    p = p * a + 1.5707963050;
    float2 r = sqrt(1.0 - a) * p;
    return float2(x.x < 0.0 ? 3.14159265 - r.x : r.x, x.y < 0.0 ? 3.14159265 - r.y : r.y);
}

float3 Read3(Buffer<float> b, uint v) { return float3(b[3 * v], b[3 * v + 1], b[3 * v + 2]); }
float2 Read2(Buffer<float> b, uint v) { return float2(b[2 * v], b[2 * v + 1]); }

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.vertexCount) return;
    uint v = gConstants.vertexStart + id.x;
    uint viewProjIndex = srcViewProjIndices[v];
    float4x4 viewProj = viewProjTransforms[viewProjIndex];
    float4x4 world = worldTransforms[srcWorldIndices[v]];
    float3 normal = float3(srcNorm[4 * v], srcNorm[4 * v + 1], srcNorm[4 * v + 2]) * (1.0 / 127.0);
    float3 position = Read3(srcPos, v);

    float4 clip = mul(viewProj, mul(world, float4(Interpolate(position, Read3(srcVel, v), gConstants.curFrameWeight), 1.0)));
    // A w of zero would divide by zero below and in the fog; the tiny stand-in keeps both finite.
    float w = clip.w == 0.0 ? 0.000001 : clip.w;

    float alpha;
    uint fogIndex = srcFogIndices[v];
    if (fogIndex == 0) {
        alpha = float(srcCol[4 * v + 3]) / 255.0;
    } else {
        // The fog factor is linear in the normalised depth z / w over its whole range, -1 (near
        // plane) to 1 (far plane), in front of z / w = 0 as well: only the result is clamped.
        RSPFog fog = rspFogVector[fogIndex - 1];
        alpha = clamp((clip.z / w * fog.mul + fog.offset) / 255.0, 0.0, 1.0);
    }

    float2 tc;
    uint lookAtIndex = srcLookAtIndices[v];
    if ((lookAtIndex & 1) == 0) {
        tc = Interpolate(Read2(srcTc, v), Read2(srcTcVel, v), gConstants.curFrameWeight);
    } else {
        RSPLookAt lookAt = rspLookAtVector[lookAtIndex >> 2];
        float3 x = NormalizeNonZero(TransposedDirection(world, unpack(lookAt.x)));
        float3 y = NormalizeNonZero(TransposedDirection(world, unpack(lookAt.y)));
        float2 d = clamp(float2(dot(normal, x), dot(normal, y)), -1.0, 1.0);
        float2 generated = (lookAtIndex & 2) != 0 ? AcosPrecise(-d) * kAngleScale : (d + 1.0) * 512.0;
        tc = Read2(srcTc, v) * (1.0 / 65536.0) * generated;
    }

    float3 color;
    uint lightIndex = srcLightIndices[v];
    uint lightCount = srcLightCounts[v];
    if (lightCount == 0) {
        color = float3(srcCol[4 * v], srcCol[4 * v + 1], srcCol[4 * v + 2]) / 255.0;
    } else {
        // The last light of the vertex's run is the ambient one.
        color = unpack(rspLightVector[lightIndex + lightCount - 1].col);
        for (uint k = lightIndex; k < lightIndex + lightCount - 1; k++) {
            RSPLight light = rspLightVector[k];
            float3 lightColor = unpack(light.col);
            if (light.kc == 0) {
                float3 direction = NormalizeNonZero(TransposedDirection(world, unpack(light.posDir)));
                color += lightColor * max(dot(normal, direction), 0.0);
            } else {
                float3 e = unpack(light.posDir) - TransformPoint(world, position);
                float r = sqrt(e.x * e.x + e.y * e.y + 2.0 * e.z * e.z);
                if (r > 0.0) e /= r;
                float intensity = clamp(4.0 * dot(normal, TransposedDirection(world, e)), 0.0, 1.0);
                float attenuation = 1.0 / (0.5 + float(light.kc) / 16.0 + float(light.kl) / 32768.0 * r +
                                           float(light.kq) / 524288.0 * r * r);
                attenuation = fmod(attenuation, kAttenuationWrap);
                color += lightColor * intensity * attenuation;
            }
        }
        color = min(color, 1.0);
    }

    RSPViewport viewport = rspViewportVector[viewProjIndex];
    float3 screen = float3(clip.x / w, clip.y / -w, clip.z / w) * unpack(viewport.scale) + unpack(viewport.translate);
    dstPos[v] = float4(screen, w);
    dstTc[v] = tc;
    dstCol[v] = float4(color, alpha);
}
