/*
 * Divides console memory, from the bottom up, into program, depth buffer, heap and two frame
 * buffers, and stores the results for the later video set-up.
 */
#include "memory/prelude.h"
#include "video/hooks.h"
#include "os/os.h"
#include "video/video.h"
#include "memory/memory.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;

GAME_FUNC(SetupMemory) {
    const uint32_t start = abi::a0(ctx), size = abi::a1(ctx);
    const uint32_t memory = hooks::video::memory_size(abi::call_at(rdram, ctx, fn::osGetMemSize_recomp, {}));
    const bool large = memory > 0x400000u;
    const uint32_t buffer = large ? 307200u : 153600u;
    mem_u32(rdram, mem::memory_size) = memory;
    mem_u32(rdram, mem::program_size) = size;
    mem_u32(rdram, mem::buffer_size) = buffer;
    mem_u32(rdram, mem::fb_size) = buffer;
    mem_u16(rdram, mem::streaming_hold) = large ? 1 : 0;
    mem_u32(rdram, mem::memlayout_record) = start;
    // Moves to the next 64-byte boundary, even from an aligned end: 0x1000 and 0x1001 both give
    // 0x1040.
    const uint32_t after = ((start + size) & ~63u) + 64u;
    const uint32_t heap = after + buffer;
    mem_u32(rdram, mem::after_program) = after;
    mem_u32(rdram, mem::heap_start) = heap;
    // The frame buffers end at the top of memory, and the heap gets what is left below them.
    const uint32_t fb0 = recomp::rdram_base_address + memory - 2u * buffer;
    mem_u32(rdram, mem::frame_buffer0) = fb0;
    mem_u32(rdram, mem::frame_buffer1) = fb0 + buffer;
    mem_u32(rdram, mem::heap_size) = fb0 - heap;
}

}  // namespace game
