// Samples one texture of an open-ended set at a constant coordinate, chosen per draw.
struct Params {
  uint index;
};
[[vk::push_constant]] ConstantBuffer<Params> gParams;
[[vk::binding(0, 0)]] SamplerState gSampler;
[[vk::binding(0, 1)]] Texture2D<float4> gTextures[];
float4 PSMain(float4 position : SV_Position) : SV_Target0 {
  return gTextures[gParams.index].Sample(gSampler, float2(0.5, 0.5));
}
