#pragma once
#include <cstdint>

#include "recomp/context.h"

// The runtime heap over the top of usable rdram (from the end of the mod area up to console
// address 0xA0000000), for mods and the runtime's mod exports. A constant-time allocator:
// power-of-two fragment sizes, 32 size bins, a mask of non-empty bins, free neighbours
// merged at once. Every link is an offset from the heap's base, so the structure lives in
// console memory. It takes no lock: only one console thread runs at a time.
namespace recomp {

struct HeapHeader {
    uint32_t bins[32];       // offset of the first free fragment of bin i; 0 = empty
    uint32_t mask;           // bit i: bin i holds a fragment
    uint32_t capacity;       // bytes available to fragments
    uint32_t allocated;      // sum of the sizes of fragments in use
    uint32_t peak_allocated;
    uint32_t peak_request;
    uint64_t out_of_memory;  // refused requests of a non-zero amount
};
static_assert(sizeof(HeapHeader) == 160, "the first fragment starts 160 bytes after the base");

// Places and initialises the heap at boot above `mod_area_end` (a console address).
void init_recomp_heap(uint8_t* rdram, uint32_t mod_area_end);
// The heap's base as an rdram offset (0 before init_recomp_heap).
uint32_t recomp_heap_base();

// Lays a heap over [base, base + size); nullptr when base is null or not 16-aligned, or
// size < 192.
HeapHeader* heap_init(void* base, uint32_t size);
// A payload of at least `amount` bytes (16-aligned when the base is), or nullptr.
void* heap_block_alloc(HeapHeader* heap, uint32_t amount);
// Releases a payload; nullptr does nothing. A pointer that is not a block in use (never
// handed out, or released already) is reported and ignored rather than corrupting the heap.
void heap_block_free(HeapHeader* heap, void* pointer);

// The heap at rdram + the heap base.
void* recomp_heap_alloc(uint8_t* rdram, uint32_t size);
void recomp_heap_free(uint8_t* rdram, void* pointer);

}  // namespace recomp

namespace game {
GAME_FUNC(recomp_alloc);  // a0 size -> v0 console address of the block (0 when refused)
GAME_FUNC(recomp_free);   // a0 console address (0 ignored)
}  // namespace game
