#include "heap/heap.h"

#include "memory/prelude.h"
#include "memory/memory.h"

namespace game {
namespace heap {

void set_tags(uint8_t* rdram, uint32_t block, uint32_t word) {
    recomp::mem_u32(rdram, block) = word;
    set_footer(rdram, block, word);
}

void set_footer(uint8_t* rdram, uint32_t block, uint32_t word) {
    recomp::mem_u32(rdram, block + (word & ~1u) - 4) = word;
}

uint32_t footer(uint8_t* rdram, uint32_t block) {
    return recomp::mem_u32(rdram, block + (recomp::mem_u32(rdram, block) & ~1u) - 4);
}

void push_free(uint8_t* rdram, uint32_t block) {
    const uint32_t head = recomp::mem_u32(rdram, mem::free_head);
    recomp::mem_u32(rdram, block + 4) = 0;
    recomp::mem_u32(rdram, block + 8) = head;
    if (head != 0)
        recomp::mem_u32(rdram, head + 4) = block;
    else
        recomp::mem_u32(rdram, mem::free_tail) = block;
    recomp::mem_u32(rdram, mem::free_head) = block;
}

void unlink_free(uint8_t* rdram, uint32_t block) {
    const uint32_t prev = recomp::mem_u32(rdram, block + 4);
    const uint32_t next = recomp::mem_u32(rdram, block + 8);
    if (prev != 0)
        recomp::mem_u32(rdram, prev + 8) = next;
    else
        recomp::mem_u32(rdram, mem::free_head) = next;
    if (next != 0)
        recomp::mem_u32(rdram, next + 4) = prev;
    else
        recomp::mem_u32(rdram, mem::free_tail) = prev;
}

}  // namespace heap

using abi::a0;
using abi::a1;

GAME_FUNC(HeapSetBlockTags) { heap::set_tags(rdram, a0(ctx), a1(ctx)); }
GAME_FUNC(func_8008EDF8) { heap::set_footer(rdram, a0(ctx), a1(ctx)); }
GAME_FUNC(HeapPushFreeBlock) { heap::push_free(rdram, a0(ctx)); }
GAME_FUNC(HeapUnlinkFreeBlock) { heap::unlink_free(rdram, a0(ctx)); }
GAME_FUNC(HeapGetBlockFooter) { abi::ret(ctx, heap::footer(rdram, a0(ctx))); }
GAME_FUNC(SetField00) { recomp::mem_u32(rdram, a0(ctx)) = a1(ctx); }
GAME_FUNC(SetField04) { recomp::mem_u32(rdram, a0(ctx) + 4) = a1(ctx); }
GAME_FUNC(SetField08) { recomp::mem_u32(rdram, a0(ctx) + 8) = a1(ctx); }
GAME_FUNC(GetField00) { abi::ret(ctx, recomp::mem_u32(rdram, a0(ctx))); }
GAME_FUNC(GetField04) { abi::ret(ctx, recomp::mem_u32(rdram, a0(ctx) + 4)); }
GAME_FUNC(GetField08) { abi::ret(ctx, recomp::mem_u32(rdram, a0(ctx) + 8)); }

}  // namespace game
