#pragma once
// Part of the test kit usable without GoogleTest (the stand-in program includes it too).
#include <cstdint>

namespace kit {

// Recurses until the calling thread's stack runs out: each level keeps a page of its own live
// until the level below returns, which it never does.
__attribute__((noinline)) inline uint32_t overflow_stack(uint32_t depth = 0) {
    volatile uint8_t page[4096];
    page[depth % sizeof page] = static_cast<uint8_t>(depth);
    if (depth > (1u << 30)) return 0;  // never: the stack runs out long before
    return overflow_stack(depth + 1) + page[(depth * 7) % sizeof page];
}

}  // namespace kit
