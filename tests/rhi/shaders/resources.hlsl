// Reads a formatted buffer and a constant buffer, writes a structured buffer and a storage
// texture (16 x 16 threads, one group).
struct Scale {
  uint scale;
};
[[vk::binding(0, 0)]] RWStructuredBuffer<uint> gOutput;
[[vk::binding(1, 0)]] Buffer<uint> gInput;
[[vk::binding(2, 0)]] ConstantBuffer<Scale> gScale;
[[vk::binding(3, 0)]] RWTexture2D<float4> gImage;
[numthreads(16, 16, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
  uint i = id.y * 16 + id.x;
  gOutput[i] = gInput[i] * gScale.scale;
  gImage[id.xy] = float4(float(id.x) / 15.0, float(id.y) / 15.0, 0.0, 1.0);
}
