// Render targets out, console framebuffer words in: the colour (fbWriteColor) or the depth
// (fbWriteDepth, DEPTH; fbWriteDepthMS, DEPTH and MULTISAMPLED: sample 0) of rows of a target
// encoded in the framebuffer's pixel format and byte order. One thread per texel, 8 x 8 a
// group; elements past the buffer (4-bit images) are never written.
#include "shader_interfaces.h"
#include "framebuffer_words.hlsl"

PRISM_PUSH_CONSTANTS(FbCommonCB);
[[vk::binding(1, 0)]] RWBuffer<uint> gOutput;
#if defined(DEPTH) && defined(MULTISAMPLED)
[[vk::binding(0, 1)]] Texture2DMS<float4> gInput;
#else
[[vk::binding(0, 1)]] Texture2D<float4> gInput;
#endif

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.resolution.x || id.y >= gConstants.resolution.y) return;
    uint2 texel = gConstants.offset + id.xy;
    uint index = texel.y * gConstants.resolution.x + texel.x;
    uint count;
    gOutput.GetDimensions(count);
    if (index >= count) return;
#ifdef DEPTH
#ifdef MULTISAMPLED
    float depth = gInput.Load(int2(texel), 0).r;
#else
    float depth = gInput.Load(int3(texel, 0)).r;
#endif
    gOutput[index] = SwapForSiz(FloatToDepth16(depth), 2);
#else
    float4 color = gInput.Load(int3(texel, 0));
    // The random seed costs sixteen mixing rounds a texel: only the noise pattern uses it.
    uint seed = 0;
    if (gConstants.ditherPattern == 2) seed = initRand(gConstants.ditherRandomSeed, index);
    uint dither = DitherPatternValue(gConstants.ditherPattern, texel, seed);
    uint siz = gConstants.siz, fmt = gConstants.fmt;
    uint word = 0;
    if (siz == 1 && (fmt == 2 || fmt == 4)) {
        float channel = (texel.x & 1) != 0 ? color.g : color.r;
        word = uint(roundEven(clamp(channel, 0.0, 1.0) * 255.0));
    } else if (siz == 2 && fmt == 0) {
        word = Float4ToRGBA16(color, dither, gConstants.usesHDR != 0);
    } else if (siz == 3 && fmt == 0) {
        word = Float4ToRGBA32(color, gConstants.usesHDR != 0);
    }
    gOutput[index] = SwapForSiz(word, siz);
#endif
}
