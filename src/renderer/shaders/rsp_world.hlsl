// World-space vertices for the frame renderer: position, normal and the motion since the
// previous frame, each vertex with its own world transform. One thread per vertex, 64 a group.
#include "shader_interfaces.h"
#include "rsp_common.hlsl"

PRISM_PUSH_CONSTANTS(RSPWorldCB);
[[vk::binding(1, 0)]] Buffer<float> srcPos;
[[vk::binding(2, 0)]] Buffer<float> srcVel;
[[vk::binding(3, 0)]] Buffer<int> srcNorm;
[[vk::binding(4, 0)]] Buffer<uint> srcIndices;
[[vk::binding(5, 0)]] StructuredBuffer<float4x4> worldMats;
[[vk::binding(6, 0)]] StructuredBuffer<float4x4> invTWorldMats;
[[vk::binding(7, 0)]] StructuredBuffer<float4x4> prevWorldMats;
[[vk::binding(8, 0)]] RWStructuredBuffer<float4> dstPos;
[[vk::binding(9, 0)]] RWStructuredBuffer<float4> dstNorm;
[[vk::binding(10, 0)]] RWStructuredBuffer<float4> dstVel;

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.vertexCount) return;
    uint v = gConstants.vertexStart + id.x;
    uint m = srcIndices[v];
    float3 position = float3(srcPos[3 * v], srcPos[3 * v + 1], srcPos[3 * v + 2]);
    float3 velocity = float3(srcVel[3 * v], srcVel[3 * v + 1], srcVel[3 * v + 2]);
    float3 normal = float3(srcNorm[4 * v], srcNorm[4 * v + 1], srcNorm[4 * v + 2]);

    float4 current = mul(worldMats[m], float4(Interpolate(position, velocity, gConstants.curFrameWeight), 1.0));
    float4 previous = mul(prevWorldMats[m], float4(Interpolate(position, velocity, gConstants.prevFrameWeight), 1.0));
    // A zero normal stays zero (and so does one a singular matrix flattens).
    float3 worldNormal = NormalizeNonZero(mul(invTWorldMats[m], float4(normal, 0.0)).xyz);
    dstPos[v] = current;
    dstNorm[v] = float4(worldNormal, 1.0);
    dstVel[v] = current - previous;
}
