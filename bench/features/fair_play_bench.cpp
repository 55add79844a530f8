// The better shops' step when the choice changes state: the 75 x 108-byte stock checked
// shop by shop, the game's own kept, the better stock put in, and then the game's own put
// back (as when the variant changes), against its anchor, two memcpy of the same 8100 bytes.
// The step's two log lines go to /dev/null while it is measured (buffered there, as standard
// output is in a benchmark; the program's log is unbuffered, a write per line); the same put in
// and taken out without them is measured too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kit.h"
#include "ratio_reporter.h"
#include "saves/saves.h"
#include "saves/saves_local.h"

namespace {

constexpr uint32_t kRecord = 0x80600000, kStock = 0x80600010, kBytes = 75 * 108;

uint32_t g_patch = 0;
uint32_t patch() { return g_patch; }
std::vector<uint8_t> packed(kBytes, 0);  // the planted better stock

// Standard output into /dev/null for the life of the object.
class Quiet {
public:
    Quiet() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

void plant() {
    kit::reset();
    morva::reset_native_saves();
    kit::w32(0x800E2B20, kRecord);
    kit::w8(kRecord, 75);
    kit::w32(kRecord + 4, kStock);
    for (uint32_t i = 0; i < 75; i++) {
        packed[i * 108] = static_cast<uint8_t>(i);
        for (uint32_t k = 2; k < 108; k++) packed[i * 108 + k] = static_cast<uint8_t>(i + k);
        kit::w16(kStock + i * 108, static_cast<uint16_t>(i));
        for (uint32_t k = 2; k < 108; k++) kit::w8(kStock + i * 108 + k, static_cast<uint8_t>(3 * k));
    }
    morva::set_better_shops_table({packed.data(), nullptr});
    morva::SavesServices services;
    services.settings.rom_patch = patch;
    morva::set_saves_services(services);
    morva::fair_play_rules().better_shops = true;
}
void unplant() {
    morva::set_better_shops_table({});
    morva::set_saves_services({});
    morva::reset_native_saves();
}
void BM_BetterShopsApplyAndRestore(benchmark::State& state) {
    plant();
    {
        Quiet quiet;
        for (auto _ : state) {
            g_patch = 0;
            morva::better_shops_stock(kit::rdram());
            g_patch = 1;
            morva::better_shops_stock(kit::rdram());
        }
    }
    if (morva::better_shops_applied()) state.SkipWithError("the game's own stock was not put back");
    unplant();
}
BENCHMARK(BM_BetterShopsApplyAndRestore);

void BM_BetterStockInAndOut(benchmark::State& state) {
    plant();
    for (auto _ : state) {
        if (!morva::saves::put_in_better_stock(kit::rdram(), kStock)) {
            state.SkipWithError("the better stock was refused");
            break;
        }
        morva::saves::put_back_game_stock(kit::rdram(), kStock);
    }
    unplant();
}
BENCHMARK(BM_BetterStockInAndOut);

void BM_TwoMemcpy(benchmark::State& state) {
    std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2), c(kBytes, 3);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::ClobberMemory();
        std::memcpy(a.data(), c.data(), kBytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwoMemcpy);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"better shops step in and out vs two memcpy:", "BM_BetterShopsApplyAndRestore",
                                    "BM_TwoMemcpy"},
                                   {"better stock in and out vs two memcpy:", "BM_BetterStockInAndOut", "BM_TwoMemcpy"}});
}
