// The game's CRC-32 over 64 KiB in console memory against zlib's crc32 over the same bytes
// (a different polynomial, the same amount of work).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "heap/heap.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "save/save.h"

namespace {

// The game and zlib runs both take this length, so neither does more work per iteration.
constexpr uint32_t kSize = 64 * 1024;
constexpr uint32_t kBlock = 0x80400000;

// The constructor resets the console before it writes the block, and starts the heap before
// building the CRC table. The heap's arguments, 0x80200000 and 0x100000, keep it below kBlock at
// 0x80400000.
struct Setup {
    std::vector<uint8_t> bytes;
    Setup() : bytes(kSize) {
        kit::reset();
        kit::install_throwing_crash_check();
        // A fixed seed gives the same bytes on every run, so timings can be compared.
        std::mt19937 rng(1);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        kit::write_bytes(kBlock, bytes.data(), bytes.size());
        kit::call(game::HeapInit, 0x80200000u, 0x100000u);
        kit::call(game::BuildCrcTable);
    }
};

Setup& setup() {
    // Built on the first call, before that benchmark's timed loop, so a filtered run of either
    // benchmark still finds its data.
    static Setup s;
    return s;
}

void BM_GameCrc32Words(benchmark::State& state) {
    setup();
    recomp_context ctx{};
    for (auto _ : state) benchmark::DoNotOptimize(game::crc::words(kit::rdram(), &ctx, kBlock, kSize));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_GameCrc32Words);

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& bytes = setup().bytes;
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, bytes.data(), kSize));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_ZlibCrc32);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"game CRC-32 over 64 KiB vs zlib crc32:", "BM_GameCrc32Words", "BM_ZlibCrc32"}});
}
