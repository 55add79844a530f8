// The runtime heap's alloc + free against glibc malloc / free on the same pattern (small
// records, medium blocks, a few large buffers, frees in another order than allocations).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "recomp/heap.h"
#include "recomp/memory.h"

namespace {

struct Op {
    bool alloc;
    uint32_t size_or_slot;
};

const std::vector<Op>& script() {
    static const std::vector<Op> ops = [] {
        std::mt19937 rng(3);
        std::vector<Op> v;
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
    }();
    return ops;
}

template <typename Alloc, typename Free>
void run(Alloc alloc, Free release, std::vector<void*>& live) {
    live.clear();
    for (const Op& op : script()) {
        if (op.alloc) {
            live.push_back(alloc(op.size_or_slot));
        } else {
            release(live[op.size_or_slot]);
            live[op.size_or_slot] = live.back();
            live.pop_back();
        }
    }
    for (void* p : live) release(p);
}

void BM_RecompHeap(benchmark::State& state) {
    uint8_t* rdram = recomp::reserve_rdram();
    recomp::HeapHeader* heap = recomp::heap_init(rdram + 0x01000000, 0x1F000000);
    std::vector<void*> live;
    live.reserve(400);
    for (auto _ : state)
        run([&](uint32_t n) { return recomp::heap_block_alloc(heap, n); },
            [&](void* p) { recomp::heap_block_free(heap, p); }, live);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_RecompHeap);

void BM_GlibcMallocSamePattern(benchmark::State& state) {
    std::vector<void*> live;
    live.reserve(400);
    for (auto _ : state) run([](uint32_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }, live);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_GlibcMallocSamePattern);

}  // namespace
