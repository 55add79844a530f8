// The flat shaders' pixel shader for integer targets: writes the bits of the second colour.
struct Params {
  float4 color;
  float4 second;
  float depth;
};
[[vk::push_constant]] ConstantBuffer<Params> gParams;
uint4 PSUint(float4 position : SV_Position) : SV_Target0 {
  return asuint(gParams.second);
}
