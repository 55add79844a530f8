// Shaders that do nothing and bind nothing: the anchor's pipelines, and stand-ins for library
// shaders not built yet.
[numthreads(1, 1, 1)]
void CSMain() {}

float4 PSMain(float2 uv : TEXCOORD0) : SV_Target {
  return float4(uv, 0.0, 1.0);
}
