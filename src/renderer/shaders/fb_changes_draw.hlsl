// Draws the texels a conversion wrote (its mask is 1) into a render target at the target's
// scale: colour (fbChangesDrawColor) or depth (fbChangesDrawDepth, with DEPTH).
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(FbChangesDrawCommonCB);
[[vk::binding(1, 0)]] Texture2D<float4> gColor;
[[vk::binding(2, 0)]] Texture2D<float4> gDepth;
[[vk::binding(3, 0)]] Texture2D<uint> gBoolean;

#ifdef DEPTH
struct DepthOutput {
    float4 color : SV_Target;
    float depth : SV_Depth;
};

DepthOutput PSMain(float2 uv : TEXCOORD0) {
    int3 texel = int3(uint2(uv * float2(gConstants.Resolution)), 0);
    if (gBoolean.Load(texel) == 0) discard;
    DepthOutput output;
    output.color = float4(0.0, 0.0, 0.0, 0.0);
    output.depth = gDepth.Load(texel).r;
    return output;
}
#else
float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
    int3 texel = int3(uint2(uv * float2(gConstants.Resolution)), 0);
    if (gBoolean.Load(texel) == 0) discard;
    return gColor.Load(texel);
}
#endif
