// A whole save of a small game in play (the buffer cleared, every section written, the
// check-sum sealed) and its check, against what the same bytes cost at the least: zlib's
// crc32 over the 7168 bytes twice, with a memset and a memcpy of them.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "ratio_reporter.h"
#include "game/save/save_fixture.h"

namespace {

namespace sv = game::save;

// The save tests' game, set up once outside any test.
class BenchGame : public savetest::SaveTest {
public:
    void TestBody() override {}
    void start() { SetUp(); }
    void clear_calls() { rec().clear(); }
};

BenchGame& game_in_play() {
    static BenchGame* g = [] {
        auto* b = new BenchGame();
        b->start();
        return b;
    }();
    return *g;
}

void BM_SaveAndCheck(benchmark::State& state) {
    BenchGame& g = game_in_play();
    const uint32_t buffer = kit::alloc(game::mem::save_block::size, 8);
    uint32_t n = 0;
    for (auto _ : state) {
        kit::call(game::SaveGameToBuffer, buffer);
        benchmark::DoNotOptimize(kit::call(game::IsSaveBufferValid, buffer).u32());
        if (++n % 256 == 0) g.clear_calls();  // the doubles' call log stays small
    }
    if (kit::call(game::SaveGameToBuffer, buffer).u32() != 1 || kit::call(game::IsSaveBufferValid, buffer).u32() != 1)
        state.SkipWithError("the saved buffer did not check");
}
BENCHMARK(BM_SaveAndCheck)->Unit(benchmark::kMicrosecond);

void BM_ZlibCrcMemsetMemcpy(benchmark::State& state) {
    std::vector<uint8_t> a(game::mem::save_block::size, 0x5A), b(game::mem::save_block::size);
    for (auto _ : state) {
        std::memset(a.data(), 0, a.size());
        benchmark::ClobberMemory();
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
        uLong c = crc32(0, b.data(), static_cast<uInt>(b.size()));
        c = crc32(c, b.data(), static_cast<uInt>(b.size()));
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ZlibCrcMemsetMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"save and check of 7168 bytes vs zlib crc32 twice, memset and memcpy:",
                                    "BM_SaveAndCheck", "BM_ZlibCrcMemsetMemcpy"}});
}
