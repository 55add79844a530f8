// The console's vertex depth test: when the background depth under one vertex is not behind
// it, the draw's triangles all collapse onto that vertex and draw nothing; otherwise they are
// copied unchanged. One thread.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(RSPVertexTestZCB);
[[vk::binding(1, 0)]] StructuredBuffer<float4> screenPos;
[[vk::binding(2, 0)]] StructuredBuffer<uint> srcFaceIndices;
[[vk::binding(3, 0)]] RWStructuredBuffer<uint> dstFaceIndices;
#ifdef MULTISAMPLED
[[vk::binding(2, 1)]] Texture2DMS<float> gBackgroundDepth;
#else
[[vk::binding(2, 1)]] Texture2D<float> gBackgroundDepth;
#endif

[numthreads(1, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    float4 s = screenPos[gConstants.vertexIndex];
    int2 texel = int2(s.xy * gConstants.resolutionScale);
    uint width, height;
#ifdef MULTISAMPLED
    uint samples;
    gBackgroundDepth.GetDimensions(width, height, samples);
#else
    uint levels;
    gBackgroundDepth.GetDimensions(0, width, height, levels);
#endif
    // A vertex outside the picture has no background to test against: its triangles stay.
    bool inside = texel.x >= 0 && texel.y >= 0 && uint(texel.x) < width && uint(texel.y) < height;
    bool hidden = false;
    if (inside) {
#ifdef MULTISAMPLED
        hidden = gBackgroundDepth.Load(texel, 0) <= s.z;
#else
        hidden = gBackgroundDepth.Load(int3(texel, 0)) <= s.z;
#endif
    }
    for (uint k = 0; k < gConstants.indexCount; k++) {
        dstFaceIndices[gConstants.dstIndexStart + k] = hidden ? gConstants.vertexIndex : srcFaceIndices[gConstants.srcIndexStart + k];
    }
}
