// Applying a BPS patch that builds a 32 MiB image from a 32 MiB source with mixed actions
// (source reads, bytes from the patch, source copies from elsewhere, copies of the output
// itself), against memcpy of 32 MiB into a fresh buffer: both make a new image each time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bps_writer.h"
#include "recomp/bps.h"

namespace {

constexpr std::size_t kImage = 32u << 20;
constexpr std::size_t kBlock = 64u << 10;

std::vector<uint8_t> bench_source() {
    std::vector<uint8_t> s(kImage);
    for (std::size_t i = 0; i < s.size(); i++) s[i] = static_cast<uint8_t>(i * 13 + (i >> 12));
    return s;
}

// Per 64 KiB of output: 32 KiB read in place, 2 KiB carried in the patch, 16 KiB copied from
// 1 MiB further on in the source, 14 KiB copied from 40 KiB back in the output.
kit::Bytes bench_patch(const std::vector<uint8_t>& source) {
    kit::BpsWriter w(kImage, kImage);
    kit::Bytes carried(2u << 10);
    for (std::size_t i = 0; i < carried.size(); i++) carried[i] = static_cast<uint8_t>(i ^ 0x5A);
    int64_t source_cursor = 0, target_cursor = 0;
    for (std::size_t block = 0; block < kImage; block += kBlock) {
        w.source_read(32u << 10);
        w.target_read(carried);
        const int64_t from = static_cast<int64_t>((block + (1u << 20)) % (kImage - kBlock));
        w.source_copy(from - source_cursor, 16u << 10);
        source_cursor = from + (16 << 10);
        const int64_t back = static_cast<int64_t>(block + (50u << 10)) - (40 << 10);
        w.target_copy(back - target_cursor, 14u << 10);
        target_cursor = back + (14 << 10);
    }
    return w.build(source);
}

void BM_BpsPatch32MiB(benchmark::State& state) {
    const std::vector<uint8_t> source = bench_source();
    const kit::Bytes patch = bench_patch(source);
    for (auto _ : state) {
        std::vector<uint8_t> target;
        if (recomp::mods::apply_bps_patch(source, patch, target) != recomp::mods::BpsResult::Patched ||
            target.size() != kImage) {
            state.SkipWithError("the patch did not apply");
            break;
        }
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_BpsPatch32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memcpy32MiBFresh(benchmark::State& state) {
    const std::vector<uint8_t> source = bench_source();
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> target(new uint8_t[kImage]);
        std::memcpy(target.get(), source.data(), kImage);
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImage);
}
BENCHMARK(BM_Memcpy32MiBFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
