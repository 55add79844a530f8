// LZO1X and NRV2B decoding on console memory against the reference libraries on host
// memory, same 8 MiB input. Each pair reports bytes per second; the ratio is printed at the
// end of the run.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <ucl/ucl.h>

#include <cstdio>
#include <random>
#include <vector>

#include "assets/assets.h"
#include "recomp/memory.h"
#include "ratio_reporter.h"

namespace {

// Both decoders of a codec unpack the same buffer, so their rates can be compared directly.
// input() builds 8 MiB of mixed data, and packed() compresses it on first use and keeps the
// result. The host benchmarks decode from that vector into another vector. The console benchmarks
// first have console_memory() copy the packed bytes to kSrc and then let the game's decoder write
// to kDst.
constexpr std::size_t kSize = 8u << 20;
// The two addresses are 15 MiB apart. The largest packed buffer allowed for below is a little over
// 9 MiB, so the source cannot run into the output.
constexpr uint32_t kSrc = 0x80100000, kDst = 0x81000000;

// Game-like data in 64 KiB pieces: texts, tables of records, 16-bit pictures with flat
// areas and gradients, and packed noise.
const std::vector<uint8_t>& input() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> b;
        b.reserve(kSize);
        // The fixed seed gives the same bytes on every run, which keeps packed sizes and rates
        // comparable between runs.
        std::mt19937 rng(11);
        const char* words[] = {"the ", "sword ", "of ", "Morva ", "lies ", "beneath ", "old ", "stone ",
                               "and ", "a ", "guard ", "waits ", "\n", "gold ", "north ", "gate "};
        while (b.size() < kSize) {
            // 8 MiB is exactly 128 pieces of 65536 bytes. The inner loops test the size before
            // each byte, so a word or record is cut at the border of a piece.
            const std::size_t end = std::min(kSize, b.size() + 65536);
            switch (rng() % 4) {
                case 0:
                    while (b.size() < end)
                        for (const char* c = words[rng() % 16]; *c && b.size() < end; c++) b.push_back(static_cast<uint8_t>(*c));
                    break;
                case 1:
                    // A record is 24 bytes: its number with the low byte first, eight random bytes
                    // of 0 to 3, then the constants 12 to 23. Record 258 starts 02 01 00 00.
                    // Record 2730 is cut after 16 bytes, since 2730 * 24 = 65520.
                    for (uint32_t rec = 0; b.size() < end; rec++)
                        for (int k = 0; k < 24 && b.size() < end; k++)
                            b.push_back(static_cast<uint8_t>(k < 4 ? rec >> (8 * k) : k < 12 ? (rng() % 4) : k));
                    break;
                case 2:
                    for (uint32_t px = 0; b.size() < end; px++) {
                        // Pixels 0 to 36 are flat, 37 to 110 a gradient with a random lowest step,
                        // and 111 starts the next flat run. Pixel 37 is 111 or 112; large values
                        // wrap at 16 bits.
                        const uint16_t c = (px / 37 % 3 == 0) ? 0x7BDE : static_cast<uint16_t>(px * 3 + (rng() % 2));
                        b.push_back(static_cast<uint8_t>(c >> 8));
                        if (b.size() < end) b.push_back(static_cast<uint8_t>(c));
                    }
                    break;
                default:
                    while (b.size() < end) b.push_back(static_cast<uint8_t>(rng() % 64));
                    break;
            }
        }
        return b;
    }();
    return data;
}

const std::vector<uint8_t>& packed(int codec) {
    static std::vector<uint8_t> lzo, nrv;
    auto& out = codec == 0 ? lzo : nrv;
    // An empty vector means not packed yet, so the slow compression runs once per codec.
    if (out.empty()) {
        const auto& in = input();
        // Incompressible input grows when packed, so the buffer starts at 9441280 bytes and is cut
        // to the real length afterwards.
        out.resize(kSize + kSize / 8 + 4096);
        if (codec == 0) {
            lzo_init();
            std::vector<uint8_t> wrk(LZO1X_1_MEM_COMPRESS);
            lzo_uint len = out.size();
            lzo1x_1_compress(in.data(), in.size(), out.data(), &len, wrk.data());
            out.resize(len);
        } else {
            ucl_init();
            ucl_uint len = static_cast<ucl_uint>(out.size());
            ucl_nrv2b_99_compress(in.data(), static_cast<ucl_uint>(in.size()), out.data(), &len, nullptr, 5,
                                  nullptr, nullptr);
            out.resize(len);
        }
    }
    return out;
}

uint8_t* console_memory(int codec) {
    static uint8_t* r = recomp::reserve_rdram();
    const auto& p = packed(codec);
    // Both codecs share kSrc, so the copy is repeated at the start of a benchmark, outside the
    // timed loop.
    recomp::copy_to_rdram(r, kSrc, p.data(), static_cast<uint32_t>(p.size()));
    return r;
}

double g_rate[4];

void report(benchmark::State& state, int slot) {
    // The bytes counted are unpacked ones, 8 MiB an iteration, whatever the packed size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    g_rate[slot] = static_cast<double>(state.iterations());
}

void BM_LzoLibraryHost(benchmark::State& state) {
    const auto& p = packed(0);
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        // The decoder writes the produced length back through len, so it is set again for each
        // pass.
        lzo_uint len = out.size();
        lzo1x_decompress(p.data(), p.size(), out.data(), &len, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, 0);
}

void BM_LzoGameRdram(benchmark::State& state) {
    uint8_t* r = console_memory(0);
    const uint32_t n = static_cast<uint32_t>(packed(0).size());
    for (auto _ : state) {
        const auto res = game::unpack::lzo1x(r, kSrc, n, kDst, 0xFFFFFFFFu);
        if (res.code != 0 || res.out_len != kSize) state.SkipWithError("decode failed");
    }
    report(state, 1);
}

void BM_Nrv2bLibraryHost(benchmark::State& state) {
    const auto& p = packed(1);
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        ucl_uint len = static_cast<ucl_uint>(out.size());
        ucl_nrv2b_decompress_8(p.data(), static_cast<ucl_uint>(p.size()), out.data(), &len, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, 2);
}

void BM_Nrv2bGameRdram(benchmark::State& state) {
    uint8_t* r = console_memory(1);
    const uint32_t n = static_cast<uint32_t>(packed(1).size());
    for (auto _ : state) {
        const auto res = game::unpack::nrv2b(r, kSrc, n, kDst, 0xFFFFFFFFu);
        if (res.code != 0 || res.out_len != kSize) state.SkipWithError("decode failed");
    }
    report(state, 3);
}

BENCHMARK(BM_LzoLibraryHost)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(1.0));
BENCHMARK(BM_LzoGameRdram)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(1.0));
BENCHMARK(BM_Nrv2bLibraryHost)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(1.0));
BENCHMARK(BM_Nrv2bGameRdram)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    // Asking for the sizes here also builds the input and both packed buffers before any benchmark
    // starts.
    std::printf("input %zu bytes; LZO1X %zu bytes, NRV2B %zu bytes\n", kSize, packed(0).size(), packed(1).size());
    return bench::run_with_ratios(argc, argv,
                                  {{"LZO1X unpack in console memory / liblzo2", "BM_LzoGameRdram", "BM_LzoLibraryHost"},
                                   {"NRV2B unpack in console memory / libucl", "BM_Nrv2bGameRdram", "BM_Nrv2bLibraryHost"}});
}
