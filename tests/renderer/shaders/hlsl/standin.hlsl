// Shaders with no resources, standing in for library shaders that are not built yet: they
// fit every layout. The pixel shader also shows what the full-screen vertex shader hands on:
// it writes TEXCOORD0 into red and green.
[numthreads(1, 1, 1)]
void CSMain() {}

float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
  return float4(uv, 0.0, 1.0);
}
