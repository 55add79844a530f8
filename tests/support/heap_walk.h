#pragma once
// A walk of the game heap's blocks (part of the test kit): from the first end marker to the
// last, every block's header and footer agree, no two free blocks touch, the free list holds
// exactly the free blocks (linked both ways), and every counter of the heap record matches
// what the walk found. Tests of anything that allocates use it to show no block was lost,
// freed twice or overwritten.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "heap/heap.h"
#include "kit.h"
#include "memory/memory.h"

namespace kit {

inline ::testing::AssertionResult heap_consistent() {
    namespace h = game::heap;
    const uint32_t start = r32(game::mem::heap_record), size = r32(game::mem::size);
    if (r32(start) != 5u || r32(start + size - 4) != 5u) return ::testing::AssertionFailure() << "end markers overwritten";
    uint32_t blocks = 2, used = 2, free_blocks = 0, used_bytes = 8, free_bytes = 0;
    std::set<uint32_t> free_set;
    bool last_free = false;
    for (uint32_t b = start + 4; b < start + size - 4;) {
        const uint32_t w = r32(b);
        const uint32_t s = w & ~1u;
        if (s < 16u) return ::testing::AssertionFailure() << std::hex << "block 0x" << b << " of size " << s;
        if (r32(b + s - 4) != w) return ::testing::AssertionFailure() << std::hex << "footer of 0x" << b;
        blocks++;
        if ((w & 1u) != 0) {
            used++;
            used_bytes += s;
            last_free = false;
        } else {
            if (last_free) return ::testing::AssertionFailure() << std::hex << "two free blocks touch at 0x" << b;
            free_blocks++;
            free_bytes += s;
            free_set.insert(b);
            last_free = true;
        }
        b += s;
    }
    const std::pair<uint32_t, uint32_t> counters[] = {{game::mem::block_count, blocks}, {game::mem::used_count, used},
                                                      {game::mem::free_count, free_blocks}, {game::mem::bytes_used, used_bytes},
                                                      {game::mem::bytes_free, free_bytes}};
    for (auto [at, found] : counters)
        if (r32(at) != found)
            return ::testing::AssertionFailure() << std::hex << "counter at 0x" << at << " reads " << std::dec << r32(at)
                                                 << ", the walk found " << found;
    std::set<uint32_t> listed;
    uint32_t prev = 0;
    for (uint32_t b = r32(game::mem::free_head); b != 0; b = r32(b + 8)) {
        if (r32(b + 4) != prev) return ::testing::AssertionFailure() << std::hex << "back link of 0x" << b;
        if (!listed.insert(b).second) return ::testing::AssertionFailure() << std::hex << "free list loops at 0x" << b;
        prev = b;
    }
    if (r32(game::mem::free_tail) != prev) return ::testing::AssertionFailure() << "free tail";
    if (listed != free_set) return ::testing::AssertionFailure() << "the free list and the free blocks differ";
    return ::testing::AssertionSuccess();
}

}  // namespace kit
