// HeapAlloc / HeapFree on a mixed pattern like the game's (many small records, some
// medium blocks, a few large asset buffers, frees in a different order than allocations)
// against glibc malloc / free on the same pattern.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "heap/heap.h"
#include "kit.h"

namespace {

struct Op {
    bool alloc;
    uint32_t size_or_slot;
};

// A fixed script: allocations of sizes drawn 70% 8..64, 25% 65..2048, 5% 2K..64K, and frees
// of random live blocks, keeping about 300 blocks alive.
const std::vector<Op>& script() {
    static const std::vector<Op> ops = [] {
        std::mt19937 rng(2);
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

template <typename Alloc, typename Free, typename Ptr>
void run(Alloc alloc, Free release, std::vector<Ptr>& live) {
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
    for (Ptr p : live) release(p);
}

void BM_GameHeap(benchmark::State& state) {
    kit::reset();
    kit::install_throwing_crash_check();
    uint8_t* rdram = kit::rdram();
    recomp_context ctx{};
    kit::call(game::HeapInit, 0x80200000u, 0xC00000u);
    std::vector<uint32_t> live;
    live.reserve(400);
    for (auto _ : state)
        run([&](uint32_t n) { return game::heap_alloc(rdram, &ctx, n, 0, 0); },
            [&](uint32_t p) { game::heap_free(rdram, &ctx, p, 0, 0); }, live);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_GameHeap);

void BM_GlibcMalloc(benchmark::State& state) {
    std::vector<void*> live;
    live.reserve(400);
    for (auto _ : state)
        run([](uint32_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }, live);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_GlibcMalloc);

}  // namespace

BENCHMARK_MAIN();
