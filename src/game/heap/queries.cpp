/*
 * Answers from the heap record and block headers; only the largest free block can need a walk of
 * the free list.
 */
#include "memory/prelude.h"
#include "heap/heap.h"
#include "memory/memory.h"

namespace game {
namespace heap {

uint32_t walk_largest(uint8_t* rdram) {
    uint32_t largest = 0;
    // push_free inserts at the head whatever the size, so the whole list must be walked.
    for (uint32_t b = recomp::mem_u32(rdram, mem::free_head); b != 0; b = recomp::mem_u32(rdram, b + 8)) {
        const uint32_t s = recomp::mem_u32(rdram, b) & ~1u;
        if (s > largest) largest = s;
    }
    return largest;
}

}  // namespace heap

using recomp::mem_u32;

// The header word sits 4 bytes before the pointer; 0x41 there gives size 0x40.
GAME_FUNC(func_8008E944) { abi::ret(ctx, mem_u32(rdram, abi::a0(ctx) - 4) & ~1u); }
GAME_FUNC(func_8008E968) { abi::ret(ctx, mem_u32(rdram, mem::size)); }
GAME_FUNC(func_8008E974) { abi::ret(ctx, mem_u32(rdram, mem::bytes_used)); }
GAME_FUNC(HeapGetFree) { abi::ret(ctx, mem_u32(rdram, mem::bytes_free)); }
GAME_FUNC(HeapGetBlockCount) { abi::ret(ctx, mem_u32(rdram, mem::block_count)); }
GAME_FUNC(func_8008E998) { abi::ret(ctx, mem_u32(rdram, mem::used_count)); }
GAME_FUNC(HeapGetCount) { abi::ret(ctx, mem_u32(rdram, mem::free_count)); }

GAME_FUNC(HeapLargestFree) {
    // A change to the free list must set this flag, or the old value is returned.
    if (recomp::mem_u8(rdram, mem::largest_stale) != 0) {
        mem_u32(rdram, mem::largest_free) = heap::walk_largest(rdram);
        recomp::mem_u8(rdram, mem::largest_stale) = 0;
    }
    abi::ret(ctx, mem_u32(rdram, mem::largest_free));
}

// Leaves the cached value and its flag untouched.
GAME_FUNC(HeapFindLargestFree) { abi::ret(ctx, heap::walk_largest(rdram)); }

}  // namespace game
