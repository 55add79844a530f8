// A full-screen triangle that writes one value: as float channels into normalised and float
// targets, as unsigned integers into integer targets.
struct Params {
  float4 color;
  uint4 bits;
};
[[vk::push_constant]] ConstantBuffer<Params> gParams;
float4 VSMain(uint id : SV_VertexID) : SV_Position {
  float2 uv = float2((id << 1) & 2, id & 2);
  return float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
}
float4 PSFloat(float4 position : SV_Position) : SV_Target0 {
  return gParams.color;
}
uint4 PSUint(float4 position : SV_Position) : SV_Target0 {
  return gParams.bits;
}
