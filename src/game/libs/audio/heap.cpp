// The audio heap and the faulted-thread query.
#include "audio.h"
#include "call.h"
#include "recomp/fatal.h"
#include "memory/records/libs.h"

namespace game {

using namespace audio;

// (heap, base, length): the base is raised to a multiple of 16 and the length shortened by
// as much, so the heap ends where the buffer ends.
GAME_FUNC(alHeapInit) {
    const uint32_t heap = abi::arg(rdram, ctx, 0), base = abi::arg(rdram, ctx, 1), length = abi::arg(rdram, ctx, 2);
    const uint32_t aligned = (base + 15) & ~15u;
    mem_u32(rdram, heap + mem::al_heap_record::base) = aligned;
    mem_u32(rdram, heap + mem::al_heap_record::current) = aligned;
    mem_u32(rdram, heap + mem::al_heap_record::length) = length - (aligned - base);
    mem_u32(rdram, heap + mem::al_heap_record::count) = 0;
}

// (name, line, heap, count, size) -> block or 0 when it would end past the heap.
GAME_FUNC(alHeapAlloc) {
    const uint32_t heap = abi::arg(rdram, ctx, 2), count = abi::arg(rdram, ctx, 3), size = abi::arg(rdram, ctx, 4);
    const uint32_t bytes = (count * size + 15) & ~15u;
    const uint32_t current = mem_u32(rdram, heap + mem::al_heap_record::current);
    const uint32_t end = mem_u32(rdram, heap + mem::al_heap_record::base) + mem_u32(rdram, heap + mem::al_heap_record::length);
    if (current + bytes > end) {
        abi::ret(ctx, 0);
        return;
    }
    mem_u32(rdram, heap + mem::al_heap_record::current) = current + bytes;
    abi::ret(ctx, current);
}

GAME_FUNC(__osGetCurrFaultedThread) { abi::ret(ctx, mem_u32(rdram, mem::faulted_thread)); }

namespace audio {

uint32_t setup_alloc(uint8_t* rdram, recomp_context* ctx, uint32_t heap, uint32_t count, uint32_t size,
                     const char* what) {
    // Checked in 64 bits first: a size whose product or end passes 4 GiB would wrap in the
    // allocator's 32-bit arithmetic and hand out a block far too small.
    const uint64_t wanted = (static_cast<uint64_t>(count) * size + 15) & ~uint64_t{15};
    const uint32_t base = mem_u32(rdram, heap + mem::al_heap_record::base);
    const uint32_t current = mem_u32(rdram, heap + mem::al_heap_record::current);
    const uint32_t length = mem_u32(rdram, heap + mem::al_heap_record::length);
    const uint64_t left = static_cast<uint64_t>(base) + length - current;
    uint32_t block = 0;
    if (wanted <= left) {
        StackFrame frame(ctx, 0x30);
        mem_u32(rdram, frame.base() + 16) = size;
        block = abi::call(alHeapAlloc, rdram, ctx, 0, 0, heap, count);
    }
    if (block == 0)
        morva::fatal_error("Audio: the audio heap is exhausted: %s needs %llu bytes, %lld of %u bytes are left", what,
                           static_cast<unsigned long long>(wanted), static_cast<long long>(static_cast<int64_t>(left)),
                           length);
    return block;
}

}  // namespace audio
}  // namespace game
