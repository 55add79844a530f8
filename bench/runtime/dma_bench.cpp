// A 1 MiB cartridge-to-rdram DMA (console byte order, completion message) against memcpy of
// the same size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "consoleos/mesgqueue.h"
#include "recomp/memory.h"
#include "recomp/pi.h"

namespace {

// Each benchmark moves 1 MiB per iteration: the first has the runtime transfer it from a
// registered cartridge image into rdram, the second copies it between two plain vectors, which
// sets the floor for the first.
constexpr uint32_t kSize = 0x100000;

void BM_CartridgeDma1MiB(benchmark::State& state) {
    uint8_t* rdram = recomp::reserve_rdram();
    std::vector<uint8_t> image(kSize + 0x1000);
    for (std::size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i * 7);
    recomp::set_rom(image);
    for (auto _ : state) {
        recomp::do_dma(rdram, 0x80100000, 0x80200000, 0x10001000, kSize, 0);
        // Nothing here receives the completion messages, so they are dropped after each transfer
        // rather than left to pile up over the run.
        consoleos::drop_host_messages();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_CartridgeDma1MiB);

void BM_Memcpy1MiB(benchmark::State& state) {
    // The source is 0x1000 longer because the copy starts 0x1000 in: 0x1000 + 0x100000 ends
    // exactly at its end.
    std::vector<uint8_t> src(kSize + 0x1000), dst(kSize);
    for (std::size_t i = 0; i < src.size(); i++) src[i] = static_cast<uint8_t>(i * 7);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data() + 0x1000, kSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Memcpy1MiB);

}  // namespace
