/*
 * Passes native requests to the game's own heap functions as argument words; the signed line
 * number crosses with its bits unchanged.
 */
#include "memory/prelude.h"
#include "heap/heap.h"

namespace game {

uint32_t heap_alloc(uint8_t* rdram, recomp_context* ctx, uint32_t size, uint32_t tag, int32_t line) {
    return abi::call(HeapAlloc, rdram, ctx, size, tag, static_cast<uint32_t>(line));
}

void heap_free(uint8_t* rdram, recomp_context* ctx, uint32_t pointer, uint32_t tag, int32_t line) {
    abi::call(HeapFree, rdram, ctx, pointer, tag, static_cast<uint32_t>(line));
}

}  // namespace game
