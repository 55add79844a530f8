// A triangle about a pixel across (on 64 x 64 texels) at a place and in a colour given per
// draw, so that drawing costs little next to recording.
struct Params {
  float4 color;
  float2 place;  // clip space
};
[[vk::push_constant]] ConstantBuffer<Params> gParams;
float4 VSMain(uint id : SV_VertexID) : SV_Position {
  float2 corner = float2(id == 1 ? 0.03 : 0.0, id == 2 ? 0.03 : 0.0);
  return float4(gParams.place + corner, 0.0, 1.0);
}
float4 PSMain(float4 position : SV_Position) : SV_Target0 {
  return gParams.color;
}
