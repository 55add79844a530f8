#pragma once
// The edition's hook points on the heap and the game's memory fills (installed by the
// features; empty by default).
#include <cstdint>

#include "recomp/context.h"

namespace game {

// The edition's hook points on the heap and the game's memory fills; each may be left empty
// (the game's own behaviour). None changes the arguments or the result.
namespace heap_hooks {
struct Hooks {
    // HeapAlloc's entry, its arguments in place.
    GameFunction alloc_begin = nullptr;
    // Before HeapAlloc returns, the pointer (or 0) in v0.
    GameFunction alloc_end = nullptr;
    // HeapFree's entry, the pointer in a0.
    GameFunction free = nullptr;
    // The entry of memset (mode 1: a0 destination, a2 count) and bzero (mode 0: a0
    // destination, a1 count).
    void (*fill)(uint8_t* rdram, recomp_context* ctx, int mode) = nullptr;
};
void install(const Hooks& hooks);
const Hooks& current();
}  // namespace heap_hooks

}  // namespace game
