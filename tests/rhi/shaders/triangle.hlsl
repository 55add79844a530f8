// A coloured triangle from a vertex buffer.
struct VSIn {
  float2 position : POSITION;
  float4 color : COLOR;
};
struct VSOut {
  float4 position : SV_Position;
  float4 color : COLOR;
};
VSOut VSMain(VSIn input) {
  VSOut o;
  o.position = float4(input.position, 0.0, 1.0);
  o.color = input.color;
  return o;
}
float4 PSMain(VSOut input) : SV_Target0 {
  return input.color;
}
