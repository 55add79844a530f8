// The steps the runtime's task thread takes for an audio task, as one reusable function.
#include "asp.h"

namespace rsp {

int32_t run_audio_task(uint8_t* rdram, uint32_t task_address) {
    for (uint32_t i = 0; i < 64; i += 4)
        *reinterpret_cast<uint32_t*>(g_dmem + 0xFC0 + i) = recomp::mem_u32(rdram, task_address + i);
    const uint32_t data = recomp::mem_u32(rdram, task_address + 0x18) & 0xFFFFF8u;
    for (uint32_t i = 0; i < 0xF80; i++) g_dmem[i ^ 3] = recomp::mem_u8(rdram, 0x80000000u + data + i);
    return aspMain(rdram, recomp::mem_u32(rdram, task_address + 0x10));
}

}  // namespace rsp
