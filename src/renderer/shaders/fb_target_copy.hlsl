// Colour and depth targets moved into each other through the console's 16-bit words, as the
// console sees a framebuffer that is used once as colour and once as depth:
// renderTargetDepthToColor (the depth word read as an RGBA16 texel) and, with COLOR_TO_DEPTH,
// renderTargetColorToDepth (the RGBA16 word read as a depth word). With MULTISAMPLED the
// source has SAMPLE_COUNT samples and the nearest depth over them is kept.
#include "shader_interfaces.h"
#include "framebuffer_words.hlsl"

PRISM_PUSH_CONSTANTS(RenderTargetCopyCB);

#ifdef COLOR_TO_DEPTH
#ifdef MULTISAMPLED
[[vk::binding(1, 0)]] Texture2DMS<float4, SAMPLE_COUNT> gInput;
#else
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
#endif

float ColorDepth(float4 color) { return Depth16ToFloat(Float4ToRGBA16(color, 0, gConstants.usesHDR != 0)); }

struct DepthOutput {
    float4 color : SV_Target;
    float depth : SV_Depth;
};

DepthOutput PSMain(float2 uv : TEXCOORD0, float4 position : SV_Position) {
    int2 texel = int2(position.xy);
    DepthOutput output;
#ifdef MULTISAMPLED
    float depth = 1.0;
    for (uint s = 0; s < SAMPLE_COUNT; s++) depth = min(depth, ColorDepth(gInput.Load(texel, s)));
    output.depth = depth;
#else
    output.depth = ColorDepth(gInput.Load(int3(texel, 0)));
#endif
    output.color = float4(0.0, 0.0, 0.0, 0.0);
    return output;
}
#else
#ifdef MULTISAMPLED
[[vk::binding(1, 0)]] Texture2DMS<float4, SAMPLE_COUNT> gInput;
#else
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
#endif

float4 PSMain(float2 uv : TEXCOORD0, float4 position : SV_Position) : SV_Target {
    int2 texel = int2(position.xy);
#ifdef MULTISAMPLED
    float depth = 1.0;
    for (uint s = 0; s < SAMPLE_COUNT; s++) depth = min(depth, gInput.Load(texel, s).r);
#else
    float depth = gInput.Load(int3(texel, 0)).r;
#endif
    return RGBA16ToFloat4(FloatToDepth16(depth));
}
#endif
