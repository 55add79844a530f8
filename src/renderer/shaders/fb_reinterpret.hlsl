// A colour image read as another console pixel format: an RGBA16 image read as 8-bit palette
// indices (looked up in the palette half of texture memory), 8-bit images read as intensity
// or intensity-alpha, and RGBA16 read as 16-bit intensity-alpha. One thread per texel, 8 x 8
// a group.
#include "shader_interfaces.h"
#include "framebuffer_words.hlsl"

PRISM_PUSH_CONSTANTS(FbReinterpretCB);
[[vk::binding(1, 0)]] Texture2D<float4> gInputColor;
[[vk::binding(2, 0)]] Texture1D<uint> gInputTLUT;
// No declared format: the output is the colour target, 8 or 16 bits a channel.
[[vk::binding(3, 0)]] RWTexture2D<float4> gOutput;

// The palette's texel formats.
static const uint kTlutRGBA16 = 32768;
static const uint kTlutIA16 = 49152;

uint ColumnByte(float4 c, uint x) {
    return uint(roundEven(clamp((x & 1) != 0 ? c.g : c.r, 0.0, 1.0) * 255.0));
}

float Expand4(uint n) { return float((n << 4) | n) / 255.0; }

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.resolution.x || id.y >= gConstants.resolution.y) return;
    uint2 source = uint2(uint(floor(float(id.x) * gConstants.sampleScale)), id.y);
    float4 c = gInputColor.Load(int3(source, 0));
    float4 result = c;
    if (gConstants.srcFmt == 0 && gConstants.srcSiz == 2 && gConstants.dstSiz == 1 && gConstants.tlutFormat > 0) {
        uint2 ditherTexel = source + gConstants.ditherOffset;
        uint dither = DitherValue(gConstants.ditherPattern, ditherTexel, gConstants.ditherRandomSeed,
                                  ditherTexel.y * gConstants.resolution.x + ditherTexel.x);
        uint w = Float4ToRGBA16(c, dither, gConstants.usesHDR != 0);
        uint index = (id.x & 1) != 0 ? (w & 0xFF) : (w >> 8);
        uint p = (gInputTLUT.Load(int2((2048 + 8 * index) & 4095, 0)) << 8) | gInputTLUT.Load(int2((2049 + 8 * index) & 4095, 0));
        uint tlut = gConstants.tlutFormat - 1;
        if (tlut == kTlutRGBA16) {
            result = RGBA16ToFloat4(p);
        } else if (tlut == kTlutIA16) {
            float i = float(p >> 8) / 255.0, a = float(p & 0xFF) / 255.0;
            result = float4(i, i, i, a);
        } else {
            result = float4(0.0, 0.0, 0.0, 1.0);
        }
    } else if (gConstants.srcSiz == 1 && (gConstants.dstFmt == 2 || gConstants.dstFmt == 4) && gConstants.dstSiz == 1) {
        result = (float(ColumnByte(c, id.x)) / 255.0).xxxx;
    } else if (gConstants.srcSiz == 1 && gConstants.dstFmt == 3 && gConstants.dstSiz == 1) {
        uint v = ColumnByte(c, id.x);
        float i = Expand4(v >> 4), a = Expand4(v & 15);
        result = float4(i, i, i, a);
    } else if (gConstants.srcFmt == 0 && gConstants.srcSiz == 2 && gConstants.dstFmt == 3 && gConstants.dstSiz == 2) {
        uint4 q = uint4(float4(roundEven(clamp(c.r * 1023.0, 0.0, 1023.0)), roundEven(clamp(c.g * 1023.0, 0.0, 1023.0)),
                               roundEven(clamp(c.b * 1023.0, 0.0, 1023.0)), roundEven(clamp(c.a * 1023.0, 0.0, 1023.0))));
        uint w = (q.r << 22) | (q.g << 12) | (q.b << 2) | (q.a > 0 ? 3u : 0u);
        float i = float(w >> 16) / 65535.0, a = float(w & 0xFFFF) / 65535.0;
        result = float4(i, i, i, a);
    }
    gOutput[id.xy] = result;
}
