// The steps the runtime's task thread takes for an audio task, as one reusable function.
#include "asp.h"

namespace rsp {

int32_t run_audio_task(uint8_t* rdram, uint32_t task_address) {
    for (uint32_t i = 0; i < 64; i += 4)
        *reinterpret_cast<uint32_t*>(data_memory() + 0xFC0 + i) = recomp::mem_u32(rdram, task_address + i);
    const uint32_t data = recomp::mem_u32(rdram, task_address + 0x18) & 0xFFFFF8u;
    // Both memories keep 32-bit words in host order and the source is 8-byte aligned: whole
    // words copy the bytes to the same places the byte rule would.
    std::memcpy(data_memory(), rdram + data, 0xF80);
    return aspMain(rdram, recomp::mem_u32(rdram, task_address + 0x10));
}

}  // namespace rsp
