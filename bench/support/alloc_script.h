#pragma once
// A fixed allocation script like the game's use of its heaps: sizes drawn 70% 8..64,
// 25% 65..2048, 5% 2K..64K, and frees of random live blocks (in another order than the
// allocations), keeping about 300 blocks alive. Heap benchmarks replay it against glibc.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

struct AllocOp {
    bool alloc;
    uint32_t size_or_slot;  // the size to allocate, or the index of the live block to free
};

inline std::vector<AllocOp> make_alloc_script(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<AllocOp> v;
    std::size_t live = 0;
    for (int i = 0; i < 20000; i++) {
        if (live < 300 && (live < 50 || rng() % 2 == 0)) {
            const uint32_t r = rng() % 100;
            const uint32_t size = r < 70 ? 8 + rng() % 57 : r < 95 ? 65 + rng() % 1984 : 2048 + rng() % 63489;
            v.push_back({true, size});
            live++;
        } else {
            v.push_back({false, static_cast<uint32_t>(rng() % live)});
            live--;
        }
    }
    return v;
}

// Replays a script with one allocator; `live` is the caller's reusable list of blocks.
template <typename Alloc, typename Free, typename Ptr>
void replay(const std::vector<AllocOp>& script, Alloc alloc, Free release, std::vector<Ptr>& live) {
    live.clear();
    for (const AllocOp& op : script) {
        if (op.alloc) {
            live.push_back(alloc(op.size_or_slot));
        } else {
            release(live[op.size_or_slot]);
            live[op.size_or_slot] = live.back();
            live.pop_back();
        }
    }
    for (Ptr p : live) release(p);
}

}  // namespace bench
