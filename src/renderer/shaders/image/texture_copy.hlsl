// Copies texels of the input chosen by the scaled and scrolled texture coordinate.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(TextureCopyCB);
[[vk::binding(1, 0)]] Texture2D<float4> gInput;

float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
    const int2 texel = int2(uv * gConstants.uvScale + gConstants.uvScroll);
    return gInput.Load(int3(texel, 0));
}
