// Console framebuffer words in, framebuffer textures out. fbChangesClear zeroes the count of
// changed texels; fbChangesCompare (COMPARE) decodes the words that differ from the previous
// image and counts them; fbChangesFull decodes every word. One thread per texel, 8 x 8 a
// group; a word outside the buffers (4-bit images, a smaller previous image) is never read.
#include "shader_interfaces.h"
#include "framebuffer_words.hlsl"

#ifdef CLEAR
[[vk::binding(0, 0)]] RWStructuredBuffer<uint> gOutputCount;

[numthreads(1, 1, 1)]
void CSMain() { gOutputCount[0] = 0; }
#else
PRISM_PUSH_CONSTANTS(FbCommonCB);
[[vk::binding(1, 0)]] Buffer<uint> gNewInput;
#ifdef COMPARE
[[vk::binding(2, 0)]] Buffer<uint> gCurInput;
[[vk::binding(3, 0)]] RWStructuredBuffer<uint> gOutputCount;
#endif
[[vk::binding(0, 1)]] RWTexture2D<float4> gOutputChangeColor;
[[vk::binding(1, 1)]] RWTexture2D<float4> gOutputChangeDepth;
[[vk::binding(2, 1)]] RWTexture2D<uint> gOutputChangeBoolean;

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.resolution.x || id.y >= gConstants.resolution.y) return;
    uint index = id.y * gConstants.resolution.x + id.x;
    uint2 texel = gConstants.offset + id.xy;
    uint newCount;
    gNewInput.GetDimensions(newCount);
    if (index >= newCount) {
        gOutputChangeBoolean[texel] = 0;
        return;
    }
    uint word = gNewInput[index];
#ifdef COMPARE
    uint curCount;
    gCurInput.GetDimensions(curCount);
    if (index < curCount && gCurInput[index] == word) {
        gOutputChangeBoolean[texel] = 0;
        return;
    }
#endif
    word = SwapForSiz(word, gConstants.siz);
    if (gConstants.fmt == 5) {
        gOutputChangeDepth[texel] = float4(Depth16ToFloat(word), 0.0, 0.0, 0.0);
    } else {
        gOutputChangeColor[texel] = UINTToFloat4(word, gConstants.siz, gConstants.fmt, gConstants.usesHDR != 0);
    }
    gOutputChangeBoolean[texel] = 1;
#ifdef COMPARE
    InterlockedAdd(gOutputCount[0], 1);
#endif
}
#endif
