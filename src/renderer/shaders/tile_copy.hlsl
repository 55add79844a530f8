// Copies a rectangle of a render target into a tile-copy texture: the copy's texel at
// TEXCOORD0 x uvScale is the source's texel at that position + uvScroll (the rectangle's
// top-left corner), taken as it is.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(TextureCopyCB);
[[vk::binding(1, 0)]] Texture2D<float4> gInput;

float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
    int2 texel = int2(uv * gConstants.uvScale + gConstants.uvScroll);
    return gInput.Load(int3(texel, 0));
}
