// HeapAlloc / HeapFree on a mixed pattern like the game's (many small records, some
// medium blocks, a few large asset buffers, frees in a different order than allocations)
// against glibc malloc / free on the same pattern.
#include <benchmark/benchmark.h>

#include "alloc_script.h"

#include <cstdlib>
#include <vector>

#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"

namespace {

const std::vector<bench::AllocOp>& script() {
    static const std::vector<bench::AllocOp> ops = bench::make_alloc_script(2);
    return ops;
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
        bench::replay(script(), [&](uint32_t n) { return game::heap_alloc(rdram, &ctx, n, 0, 0); },
            [&](uint32_t p) { game::heap_free(rdram, &ctx, p, 0, 0); }, live);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_GameHeap);

void BM_GlibcMalloc(benchmark::State& state) {
    std::vector<void*> live;
    live.reserve(400);
    for (auto _ : state)
        bench::replay(script(), [](uint32_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }, live);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * script().size()));
}
BENCHMARK(BM_GlibcMalloc);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"game heap / glibc malloc, same pattern", "BM_GameHeap", "BM_GlibcMalloc"}});
}
