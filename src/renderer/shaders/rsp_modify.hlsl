// The game's direct edits of transformed vertices: each pair of words names a vertex (and
// whether the depth or the screen x, y change) and the new value. One thread per edit.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(RSPModifyCB);
[[vk::binding(1, 0)]] Buffer<uint> srcModifyPos;
[[vk::binding(2, 0)]] RWStructuredBuffer<float4> screenPos;

[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.modifyCount) return;
    uint a = srcModifyPos[2 * id.x];
    uint b = srcModifyPos[2 * id.x + 1];
    uint target = a >> 1;
    // The vertex number comes from game data: one past the vertices written is left alone.
    uint count, stride;
    screenPos.GetDimensions(count, stride);
    if (target >= count) return;
    if ((a & 1) != 0) {
        screenPos[target].z = float(b) / 65536.0;
    } else {
        screenPos[target].x = float(int(b) >> 16) * 0.25;
        screenPos[target].y = float(int(b << 16) >> 16) * 0.25;
    }
}
