// Writes value i * kMultiplier + add into element i.
[[vk::constant_id(0)]] const uint kMultiplier = 1;
struct Params {
  uint add;
  uint count;
};
[[vk::push_constant]] ConstantBuffer<Params> gParams;
[[vk::binding(0, 0)]] RWStructuredBuffer<uint> gOutput;
[numthreads(64, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
  if (id.x < gParams.count) gOutput[id.x] = id.x * kMultiplier + gParams.add;
}
