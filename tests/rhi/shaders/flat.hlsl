// A full-screen triangle at a given depth in a given colour; the second pixel shader writes
// a second colour for dual-source blending.
struct Params {
  float4 color;
  float4 second;
  float depth;
};
[[vk::push_constant]] ConstantBuffer<Params> gParams;
float4 VSMain(uint id : SV_VertexID) : SV_Position {
  float2 uv = float2((id << 1) & 2, id & 2);
  return float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), gParams.depth, 1.0);
}
float4 PSMain(float4 position : SV_Position) : SV_Target0 {
  return gParams.color;
}
struct DualOut {
  float4 color : SV_Target0;
  float4 blend : SV_Target1;
};
DualOut PSDual(float4 position : SV_Position) {
  DualOut o;
  o.color = gParams.color;
  o.blend = gParams.second;
  return o;
}
// For integer targets: the bits of the second colour.
uint4 PSUint(float4 position : SV_Position) : SV_Target0 {
  return asuint(gParams.second);
}
