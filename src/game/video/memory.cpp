#include "abi.h"
#include "video/hooks.h"
#include "os/os.h"
#include "video/video.h"

namespace game {
using recomp::mem_u16;
using recomp::mem_u32;

GAME_FUNC(SetupMemory) {
    const uint32_t start = abi::a0(ctx), size = abi::a1(ctx);
    const uint32_t memory = hooks::video::memory_size(abi::call_at(rdram, ctx, os::osGetMemSize, {}));
    const bool large = memory > 0x400000u;
    const uint32_t buffer = large ? 307200u : 153600u;
    mem_u32(rdram, memlayout::memory_size) = memory;
    mem_u32(rdram, memlayout::program_size) = size;
    mem_u32(rdram, memlayout::buffer_size) = buffer;
    mem_u32(rdram, memlayout::fb_size) = buffer;
    mem_u16(rdram, memlayout::large) = large ? 1 : 0;
    mem_u32(rdram, memlayout::program_start) = start;
    const uint32_t after = ((start + size) & ~63u) + 64u;
    const uint32_t heap = after + buffer;
    mem_u32(rdram, memlayout::after_program) = after;
    mem_u32(rdram, memlayout::heap_start) = heap;
    const uint32_t fb0 = 0x80000000u + memory - 2u * buffer;
    mem_u32(rdram, memlayout::frame_buffer0) = fb0;
    mem_u32(rdram, memlayout::frame_buffer1) = fb0 + buffer;
    mem_u32(rdram, memlayout::heap_size) = fb0 - heap;
}

}  // namespace game
