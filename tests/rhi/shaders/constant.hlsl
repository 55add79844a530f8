// Writes VALUE (+ OFFSET when defined) into the first element: which build-time definitions
// a variant was compiled with.
#ifndef OFFSET
#define OFFSET 0
#endif
[[vk::binding(0, 0)]] RWStructuredBuffer<uint> gOutput;
[numthreads(1, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
  gOutput[0] = VALUE + OFFSET;
}
