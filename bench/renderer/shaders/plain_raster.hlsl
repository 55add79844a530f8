// The anchor of the raster benchmark: a plain textured, shaded triangle shader on the same
// vertex streams (console-pixel positions, texel coordinates, colours): texel x shade with a
// hardware bilinear sampler.
struct PlainCB {
  float2 resolution;
  float2 textureSize;
};
[[vk::push_constant]] ConstantBuffer<PlainCB> gConstants;
Texture2D<float4> gTexture : register(t0, space0);
SamplerState gSampler : register(s1, space0);

void VSMain(in float4 iPosition : POSITION, in float2 iUV : TEXCOORD, in float4 iColor : COLOR, out float4 oPosition : SV_POSITION,
            out float2 oUV : TEXCOORD, out float4 oColor : COLOR0) {
  float2 ndc = float2(iPosition.x / gConstants.resolution.x * 2.0 - 1.0, 1.0 - iPosition.y / gConstants.resolution.y * 2.0);
  oPosition = float4(ndc * iPosition.w, iPosition.z * iPosition.w, iPosition.w);
  oUV = iUV;
  oColor = iColor;
}

float4 PSMain(in float4 position : SV_POSITION, in float2 uv : TEXCOORD, in float4 color : COLOR0) : SV_Target {
  return gTexture.Sample(gSampler, uv / gConstants.textureSize) * color;
}
