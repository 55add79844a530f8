/*
 * Gives game code the heap's block helpers and word access at offsets 0, 4 and 8, passing the
 * arguments from ctx straight on without checking them.
 */
#include "heap/heap.h"

#include "memory/prelude.h"
#include "memory/memory.h"

namespace game {

using abi::a0;
using abi::a1;

GAME_FUNC(HeapSetBlockTags) { heap::set_tags(rdram, a0(ctx), a1(ctx)); }
GAME_FUNC(func_8008EDF8) { heap::set_footer(rdram, a0(ctx), a1(ctx)); }
// The counters are the caller's business: take and release in heap.cpp adjust free_count
// themselves around push_free and unlink_free.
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
