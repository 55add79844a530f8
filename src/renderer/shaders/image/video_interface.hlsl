// Presents the visible part of the framebuffer: the video picture scaled into the viewport,
// black beyond the picture, with the console's gamma. PIXEL_SCALING first snaps the
// coordinate to texel centres everywhere except within one output pixel of a texel edge, so
// large integer-ish scales stay sharp without shimmering.
#include "shader_interfaces.h"

PRISM_PUSH_CONSTANTS(VideoInterfaceCB);
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
[[vk::binding(2, 0)]] SamplerState gSampler;

float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
    const float2 video = gConstants.videoResolution;
    const float2 source = gConstants.textureResolution;
#ifdef PIXEL_SCALING
    const float2 t = uv * video;
    const float2 c = floor(t + 0.5);
    const float2 snapped = clamp((t - c) / fwidth(t) + c, c - 0.5, c + 0.5);
    const float2 u = snapped / source;
#else
    const float2 u = uv * video / source;
#endif
    const float2 m = video / source;
    const float2 h = 0.5 / source;
    float4 color = pow(gInput.SampleLevel(gSampler, clamp(u, h, m - h), 0), gConstants.gamma);
    const float inside = max(1.0 - (u.x >= m.x ? 1.0 : 0.0) - (u.y >= m.y ? 1.0 : 0.0), 0.0);
    return float4(color.rgb * inside, 1.0);
}
