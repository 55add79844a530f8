// The crossing frame: LoadMapSection from (5, 7) to (6, 7) and back on a generated cartridge
// whose section records are 32 KiB, LZO1X-packed. Each crossing keeps six sections, releases
// three, loads three records at once (unpacked, relocated, their parts made ready, their
// contents registered) and makes the models queued by the crossing before. The anchor is
// liblzo2 unpacking the same three packed records into host memory. The ratio (crossing /
// unpacking) is printed at the end.
#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstring>
#include <vector>

#include "ratio_reporter.h"
#include "sections_fixture.h"
#include "memory/memory.h"

namespace {

constexpr uint32_t kRecordSize = 32768;

// The cartridge read as the console's DMA does it: whole big-endian words into console memory.
carttest::Cartridge* g_cart = nullptr;
void dma_rom_read(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t dst = kit::arg_u32(ctx, 0), address = kit::arg_u32(ctx, 1), length = kit::arg_u32(ctx, 2);
    const uint8_t* from = g_cart->rom.data() + (address - carttest::Cartridge::kBus);
    uint32_t* to = &recomp::mem_u32(rdram, dst);
    const uint32_t words = length / 4;
    for (uint32_t i = 0; i < words; i++) {
        uint32_t w;
        std::memcpy(&w, from + 4 * i, 4);
        to[i] = __builtin_bswap32(w);
    }
    for (uint32_t i = 4 * words; i < length; i++) recomp::mem_u8(rdram, dst + i) = from[i];
    ctx->gpr[reg::v0] = 0;
}

// The test fixture's world, run outside a test: the cartridge, the doubles, the grid.
class World : public sectiontest::SectionsTest {
public:
    void TestBody() override {}
    void start() {
        SetUp();
        g_cart = &cart_;
        dma_.replace(game::RomRead, dma_rom_read);
        sectiontest::SectionDesc s;
        s.size = kRecordSize;
        s.parts.resize(200);
        s.objects.resize(20);
        for (int x = 4; x <= 7; x++)
            for (int z = 6; z <= 8; z++) add_section(x, z, s, false, 1);
        open();
        load(5, 7);
        settle();
    }
    // The packed bytes of the record at (x, z).
    std::vector<uint8_t> packed(int x, int z) const {
        const uint32_t e = 0x1000 + 8 + 16 * static_cast<uint32_t>(records_.at({x, z}));
        auto word = [&](uint32_t at) {
            const auto& r = cart_.rom;
            return static_cast<uint32_t>(r[at] << 24 | r[at + 1] << 16 | r[at + 2] << 8 | r[at + 3]);
        };
        const uint32_t length = word(e + 4), offset = word(e + 12);
        return std::vector<uint8_t>(cart_.rom.begin() + 0x20000 + offset, cart_.rom.begin() + 0x20000 + offset + length);
    }
    kit::Doubles dma_;
    void frame_end() {
        rec().clear();
        kit::call(game::func_800CC1B4, game::mem::far_cells_free_queue);
    }
};

World& world() {
    static World* w = [] {
        auto* made = new World();
        made->start();
        return made;
    }();
    return *w;
}

void BM_CrossingLoadMapSection(benchmark::State& state) {
    World& w = world();
    int x = 5;
    for (auto _ : state) {
        x = x == 5 ? 6 : 5;
        kit::call(game::LoadMapSection, x, 7);
        w.frame_end();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 3);
}
BENCHMARK(BM_CrossingLoadMapSection);

void BM_Lzo2UnpackThreeRecords(benchmark::State& state) {
    World& w = world();
    std::vector<std::vector<uint8_t>> items;
    for (int z = 6; z <= 8; z++) items.push_back(w.packed(7, z));
    std::vector<uint8_t> out(kRecordSize);
    lzo_init();
    for (auto _ : state) {
        for (const auto& p : items) {
            lzo_uint len = out.size();
            if (lzo1x_decompress_safe(p.data(), p.size(), out.data(), &len, nullptr) != LZO_E_OK || len != kRecordSize)
                state.SkipWithError("unpacking failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 3);
    state.counters["packed_bytes"] = static_cast<double>(items[0].size() + items[1].size() + items[2].size());
}
BENCHMARK(BM_Lzo2UnpackThreeRecords);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"Crossing (3 records) vs liblzo2 unpacking them:", "BM_CrossingLoadMapSection",
                                    "BM_Lzo2UnpackThreeRecords"}});
}
