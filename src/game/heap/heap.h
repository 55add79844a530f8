#pragma once
// The game heap: one best-fit heap of tagged blocks in console memory, its record at
// 0x800E3D90.
//   heap.cpp        HeapInit, HeapAlloc, HeapFree and the take/release steps behind them
//   blocks.cpp      the game functions of block tags, free-list insertion and removal (the
//                   steps themselves are inline here), record field accessors
//   queries.cpp     counters, sizes and the largest free block (cached and uncached)
//   new_delete.cpp  the game's operator new and operator delete, and its bare stop
//   native.cpp      heap_alloc / heap_free for native code
#include <cstdint>

#include "recomp/context.h"
#include "recomp/memory.h"
#include "memory/memory.h"

namespace game {

// HeapRecord: fields at these console addresses.
namespace heap {
inline constexpr uint32_t message_size = 256;

// The failure numbers written into the message.
inline constexpr int32_t no_fit = 386;
inline constexpr int32_t bad_pointer = 441;
inline constexpr int32_t bad_header = 468;
inline constexpr int32_t bad_footer = 485;
inline constexpr int32_t not_in_use = 502;

// Block and free-list steps shared by the heap's files (no register traffic), inline so that
// the allocator's steps are built with them in place.
// Footer (at block + (word without bit 0) - 4) := word; header := word and footer := word.
// footer: the word at block + (header without bit 0) - 4. push_free inserts a free block at the
// list's head; unlink_free removes one from the list (its own links stay).
inline void set_footer(uint8_t* rdram, uint32_t block, uint32_t word) {
    recomp::mem_u32(rdram, block + (word & ~1u) - 4) = word;
}

inline void set_tags(uint8_t* rdram, uint32_t block, uint32_t word) {
    recomp::mem_u32(rdram, block) = word;
    set_footer(rdram, block, word);
}

inline uint32_t footer(uint8_t* rdram, uint32_t block) {
    return recomp::mem_u32(rdram, block + (recomp::mem_u32(rdram, block) & ~1u) - 4);
}

inline void push_free(uint8_t* rdram, uint32_t block) {
    const uint32_t head = recomp::mem_u32(rdram, mem::free_head);
    recomp::mem_u32(rdram, block + 4) = 0;
    recomp::mem_u32(rdram, block + 8) = head;
    if (head != 0)
        recomp::mem_u32(rdram, head + 4) = block;
    else
        recomp::mem_u32(rdram, mem::free_tail) = block;
    recomp::mem_u32(rdram, mem::free_head) = block;
}

inline void unlink_free(uint8_t* rdram, uint32_t block) {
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

// Largest free block size by a walk of the list (0 when empty).
uint32_t walk_largest(uint8_t* rdram);
}  // namespace heap

GAME_FUNC(HeapInit);          // (start, size)
GAME_FUNC(HeapAlloc);         // (size, tag, line) -> pointer, 0 for size 0
GAME_FUNC(HeapFree);          // (pointer, tag, line)
GAME_FUNC(func_8008EA50);     // (free block, need): takes the block
GAME_FUNC(func_8008EB5C);     // (block): releases and merges
GAME_FUNC(func_8008E944);     // (pointer) -> size of its block
GAME_FUNC(func_8008E968);     // heap size
GAME_FUNC(func_8008E974);     // bytes in use
GAME_FUNC(HeapGetFree);       // bytes free
GAME_FUNC(HeapGetBlockCount); // blocks
GAME_FUNC(func_8008E998);     // used blocks
GAME_FUNC(HeapGetCount);      // free blocks
GAME_FUNC(HeapLargestFree);   // largest free block, cached
GAME_FUNC(HeapFindLargestFree);  // largest free block by a walk
GAME_FUNC(HeapSetBlockTags);  // (block, word): header and footer
GAME_FUNC(HeapPushFreeBlock); // (block)
GAME_FUNC(HeapUnlinkFreeBlock);  // (block)
GAME_FUNC(SetField00);
GAME_FUNC(func_8008EDF8);     // (block, word): footer
GAME_FUNC(GetField00);
GAME_FUNC(HeapGetBlockFooter);
GAME_FUNC(SetField04);
GAME_FUNC(SetField08);
GAME_FUNC(GetField04);
GAME_FUNC(GetField08);
GAME_FUNC(operator_new);      // the game's operator new: (size) -> pointer
GAME_FUNC(operator_delete);   // the game's operator delete: (pointer)
GAME_FUNC(func_8008EEC0);  // only stops the game (never returns)

// Native code's way to the game heap (through HeapAlloc / HeapFree, so the checks, counters
// and stops are the game's). `ctx` is the calling thread's register set.
uint32_t heap_alloc(uint8_t* rdram, recomp_context* ctx, uint32_t size, uint32_t tag, int32_t line);
void heap_free(uint8_t* rdram, recomp_context* ctx, uint32_t pointer, uint32_t tag, int32_t line);

}  // namespace game
