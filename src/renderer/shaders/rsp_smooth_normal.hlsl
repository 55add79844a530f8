// Smooth world normals: every vertex of a triangle gets the normalised sum of the face normals
// of all triangles of the range that have a vertex at (within 1 unit of) its position with its
// colour. One thread per triangle, 64 a group.
#include "shader_interfaces.h"
#include "rsp_common.hlsl"

PRISM_PUSH_CONSTANTS(RSPSmoothNormalCB);
[[vk::binding(1, 0)]] StructuredBuffer<float4> srcWorldPos;
[[vk::binding(2, 0)]] StructuredBuffer<uint> srcCol;
[[vk::binding(3, 0)]] StructuredBuffer<uint> srcFaceIndices;
[[vk::binding(4, 0)]] RWStructuredBuffer<float4> dstWorldNorm;

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    // Only whole triangles: a count that is not a multiple of three leaves its last one or two
    // indices out (the sums below see whole triangles only too) instead of reading past the range.
    bool active = 3 * id.x + 3 <= gConstants.indexCount;
    uint corners[3] = {0, 0, 0};
    float3 sums[3] = {float3(0, 0, 0), float3(0, 0, 0), float3(0, 0, 0)};
    if (active) {
        for (uint c = 0; c < 3; c++) corners[c] = srcFaceIndices[gConstants.indexStart + 3 * id.x + c];
        uint triangleCount = gConstants.indexCount / 3;
        for (uint f = 0; f < triangleCount; f++) {
            uint base = gConstants.indexStart + 3 * f;
            uint j0 = srcFaceIndices[base], j1 = srcFaceIndices[base + 1], j2 = srcFaceIndices[base + 2];
            float3 p0 = srcWorldPos[j0].xyz, p1 = srcWorldPos[j1].xyz, p2 = srcWorldPos[j2].xyz;
            // A degenerate triangle adds nothing rather than a NaN.
            float3 faceNormal = NormalizeNonZero(cross(p1 - p0, p2 - p0));
            uint faceVertices[3] = {j0, j1, j2};
            for (uint c = 0; c < 3; c++) {
                uint u = corners[c];
                float3 pu = srcWorldPos[u].xyz;
                uint colorU = srcCol[u];
                for (uint k = 0; k < 3; k++) {
                    uint j = faceVertices[k];
                    float3 e = srcWorldPos[j].xyz - pu;
                    if (dot(e, e) <= 1.0 && srcCol[j] == colorU) sums[c] += faceNormal;
                }
            }
        }
    }
    // Triangles sharing a vertex write it with the same sum; every thread has read before any writes.
    GroupMemoryBarrierWithGroupSync();
    if (active) {
        for (uint c = 0; c < 3; c++) dstWorldNorm[corners[c]] = float4(NormalizeNonZero(sums[c]), 1.0);
    }
}
