// Runtime benchmarks. Each measurement runs next to an outside anchor doing the same job;
// after the run the ratios are printed (measurement time / anchor time).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "consoleos/threads.h"
#include "ratio_reporter.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("console-thread round trip vs raw ping-pong:", "BM_ConsoleRoundTrip", "BM_RawSemaphorePingPong");
    reporter.ratio("get_function vs std::unordered_map::find:", "BM_GetFunction", "BM_UnorderedMapFind");
    reporter.ratio("runtime heap vs glibc malloc/free:", "BM_RecompHeap", "BM_GlibcMallocSamePattern");
    reporter.ratio("1 MiB cartridge DMA vs memcpy:", "BM_CartridgeDma1MiB", "BM_Memcpy1MiB");
    consoleos::end_console_threads();
    return 0;
}
