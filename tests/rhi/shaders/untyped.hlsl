// Writes a storage image and a storage texel buffer whose views are 8- and 16-bit formats
// (16 threads, one group); built without storage formats, so the views decide the format.
[[vk::binding(0, 0)]] RWTexture2D<uint> gBytes;
[[vk::binding(1, 0)]] RWBuffer<uint> gWords;
[numthreads(16, 1, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
  gBytes[uint2(id.x, 0)] = id.x * 17;
  gWords[id.x] = id.x * 4099;
}
