// Decodes one tile of a texture-memory copy into a float RGBA image, one thread per texel. The
// texel routine is the raster shader's own, so a decoded texture and a tile sampled straight
// from TMEM cannot disagree. Threads outside Resolution leave the image as it was.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(TextureDecodeCB);
[[vk::binding(1, 0)]] Texture1D<uint> TMEM;
[[vk::binding(2, 0)]] RWTexture2D<float4> RGBA32;

#define PRISM_TMEM_BYTE(a) (TMEM.Load(int2(int(a), 0)) & 255u)
#include "tmem_decode.hlsl"

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gConstants.Resolution.x || id.y >= gConstants.Resolution.y) {
        return;
    }
    uint4 texel = decodeTMEMTexel(gConstants.fmt, gConstants.siz, gConstants.address, gConstants.stride, gConstants.tlut,
                                  gConstants.palette, id.x, id.y);
    RGBA32[id.xy] = float4(texel) / 255.0;
}
