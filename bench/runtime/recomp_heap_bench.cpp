// The runtime heap's alloc + free against glibc malloc / free on the same pattern (small
// records, medium blocks, a few large buffers, frees in another order than allocations).
#include <benchmark/benchmark.h>

#include "alloc_script.h"

#include <cstdlib>
#include <vector>

#include "recomp/heap.h"
#include "recomp/memory.h"

namespace {

const std::vector<bench::AllocOp>& script() {
    static const std::vector<bench::AllocOp> ops = bench::make_alloc_script(3);
    return ops;
}

void BM_RecompHeap(benchmark::State& state) {
    uint8_t* rdram = recomp::reserve_rdram();
    recomp::HeapHeader* heap = recomp::heap_init(rdram + 0x01000000, 0x1F000000);
    std::vector<void*> live;
    live.reserve(400);
    for (auto _ : state)
        bench::replay(script(), [&](uint32_t n) { return recomp::heap_block_alloc(heap, n); },
            [&](void* p) { recomp::heap_block_free(heap, p); }, live);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_RecompHeap);

void BM_GlibcMallocSamePattern(benchmark::State& state) {
    std::vector<void*> live;
    live.reserve(400);
    for (auto _ : state) bench::replay(script(), [](uint32_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }, live);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_GlibcMallocSamePattern);

}  // namespace
