// The post-blend passes of noise-dithered rectangles: drawn again over the blended result
// with additive or reverse-subtractive blending (colour one/one, alpha kept), they add the
// console's RGB noise dither after the blend instead of before it. POST_BLEND_PASS 0 adds the
// positive half of the noise, 1 subtracts the negative half (the two-pass fix), 2 subtracts
// the whole noise in one pass (it only darkens).
#include "raster.hlsl"

void PSMain(in float4 vertexPosition : SV_POSITION, out float4 pixelColor : SV_TARGET0) {
    uint2 pixel = uint2(max(vertexPosition.xy, float2(0.0, 0.0)));
    float noise = float(rasterNoise(pixel, 3u) & 7u);
#if POST_BLEND_PASS == 0
    float amount = max(noise - 3.5, 0.0);
#elif POST_BLEND_PASS == 1
    float amount = max(3.5 - noise, 0.0);
#else
    float amount = noise;
#endif
    float value = amount * FrParams.ditherNoiseStrength / 255.0;
    pixelColor = float4(value, value, value, 0.0);
}
