// Fills a multisampled target sample by sample from a single-sampled source (texel (x, y)):
// a colour scaled by (sample + 1) / samples, or, for gap masks, 1.0 for the samples below the
// source's red channel and 0.25 for the others.
struct Params {
  uint samples;
  uint gaps;
};
[[vk::push_constant]] ConstantBuffer<Params> gParams;
[[vk::binding(1, 0)]] Texture2D<float4> gSource;

float4 PSMain(float4 position : SV_Position, uint sampleIndex : SV_SampleIndex) : SV_Target {
  const float4 t = gSource.Load(int3(int2(position.xy), 0));
  if (gParams.gaps != 0) {
    const float v = float(sampleIndex) < t.x ? 1.0 : 0.25;
    return float4(v, v, v, v);
  }
  return t * (float(sampleIndex + 1) / float(gParams.samples));
}
