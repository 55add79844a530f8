// Copies a texture texel for texel (reads the previous pass's target).
[[vk::binding(1, 0)]] Texture2D<float4> gInput;
float4 PSMain(float4 position : SV_Position) : SV_Target0 {
  return gInput.Load(int3(int2(position.xy), 0)) * float4(1.0, 1.0, 1.0, 1.0);
}
