// Save, check and load of a game in play on the real party (four members, five companions,
// items, spells, effects, the inventory's four ranges), against what the same fields cost at
// the least: a plain least-significant-bit-first packer and unpacker of the same field widths
// on host memory, and zlib's crc32 over the 7168 bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "party_fixture.h"
#include "ratio_reporter.h"

namespace {

// The save tests' game in play, set up once outside any test.
class BenchParty : public savetest::GameInPlayTest {
public:
    void TestBody() override {}
    void start() {
        SetUp();
        plant_fixture_game({"bench"});
    }
    void clear_calls() { rec().clear(); }
};

BenchParty& party_in_play() {
    static BenchParty* g = [] {
        auto* b = new BenchParty();
        b->start();
        return b;
    }();
    return *g;
}

void BM_SaveCheckLoad(benchmark::State& state) {
    BenchParty& g = party_in_play();
    const uint32_t buffer = kit::alloc(game::mem::save_block::size, 8);
    uint32_t n = 0;
    for (auto _ : state) {
        kit::call(game::SaveGameToBuffer, buffer);
        benchmark::DoNotOptimize(kit::call(game::IsSaveBufferValid, buffer).u32());
        kit::call(game::LoadGame, buffer);
        if (++n % 64 == 0) g.clear_calls();  // the doubles' call log stays small
    }
    kit::call(game::SaveGameToBuffer, buffer);
    if (kit::call(game::IsSaveBufferValid, buffer).u32() != 1) state.SkipWithError("the saved buffer did not check");
}
BENCHMARK(BM_SaveCheckLoad)->Unit(benchmark::kMicrosecond);

// The widths of the save's bit fields, in order: flags and map pieces, the stream's words and
// tick times, four members with the leader extra, five companions, the inventory, the tail.
std::vector<uint8_t> field_widths() {
    std::vector<uint8_t> w(4000 + 33, 1);
    for (uint8_t x : {32, 32, 12, 12, 12}) w.push_back(x);
    auto character = [&] {
        for (uint8_t x : {8, 24, 24}) w.push_back(x);
        for (int a = 0; a < 2; a++)
            for (uint8_t x : {8, 6, 6, 5, 5, 5, 5}) w.push_back(x);
        w.insert(w.end(), 18, 4);
        for (int i = 0; i < 15; i++)
            for (uint8_t x : {13, 5, 10}) w.push_back(x);
        w.insert(w.end(), 23, 4);  // 92 bits of spells
    };
    auto member = [&] {
        character();
        for (int i = 0; i < 15; i++)
            for (uint8_t x : {4, 6, 5, 1, 12}) w.push_back(x);
        for (int i = 0; i < 7; i++)
            for (uint8_t x : {4, 4, 12}) w.push_back(x);
    };
    member();
    w.insert(w.end(), 20, 8);
    w.insert(w.end(), 7, 4);
    for (int m = 0; m < 3; m++) member();
    for (int c = 0; c < 5; c++) character();
    for (int i = 0; i < 128; i++)
        for (uint8_t x : {8, 13, 5, 10}) w.push_back(x);
    w.insert(w.end(), 80, 8);
    for (int i = 0; i < 13; i++)
        for (uint8_t x : {13, 5, 10}) w.push_back(x);
    for (uint8_t x : {32, 32, 32, 8, 32, 32, 1}) w.push_back(x);
    return w;
}

void BM_PlainPackerAndZlibCrc(benchmark::State& state) {
    const std::vector<uint8_t> widths = field_widths();
    std::vector<uint32_t> values(widths.size()), back(widths.size());
    for (size_t i = 0; i < values.size(); i++) values[i] = static_cast<uint32_t>(i * 2654435761u);
    std::vector<uint8_t> buffer(game::mem::save_block::size);
    for (auto _ : state) {
        std::memset(buffer.data(), 0, buffer.size());
        uint32_t bit = 0;
        for (size_t i = 0; i < widths.size(); i++)
            for (uint32_t k = 0; k < widths[i]; k++, bit++)
                if ((values[i] >> k) & 1u) buffer[bit / 8] = static_cast<uint8_t>(buffer[bit / 8] | (1u << (bit % 8)));
        benchmark::DoNotOptimize(crc32(0, buffer.data(), static_cast<uInt>(buffer.size())));
        bit = 0;
        for (size_t i = 0; i < widths.size(); i++) {
            uint32_t v = 0;
            for (uint32_t k = 0; k < widths[i]; k++, bit++) v |= ((buffer[bit / 8] >> (bit % 8)) & 1u) << k;
            back[i] = v;
        }
        benchmark::DoNotOptimize(back.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainPackerAndZlibCrc)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"save, check and load of the party vs a plain bit packer, unpacker and zlib crc32:",
                                    "BM_SaveCheckLoad", "BM_PlainPackerAndZlibCrc"}});
}
