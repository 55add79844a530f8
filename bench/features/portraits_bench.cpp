// The portrait pass for four party members in steady state (each portrait known and already
// at its state, so each pass reads hit points and takes every portrait's digest again). Its
// anchor: a host FNV-1a 64 over the same 4 x 1600 bytes.
#include <benchmark/benchmark.h>

#include <vector>

#include "counting_doubles.h"
#include "fixes/fixes.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "recorder.h"

namespace {

using namespace benchdoubles;

constexpr uint32_t kPictures = 0x80500000, kCharacters = 0x80600000, kSp = 0x80180000;

void hp(uint8_t*, recomp_context* ctx) { give(ctx, 70); }  // of 100: state 1
void max_hp(uint8_t*, recomp_context* ctx) { give(ctx, 100); }

struct Party {
    kit::Doubles doubles;
    recomp_context ctx{};
    uint32_t characters[4];
    Party() {
        kit::reset();
        kit::load_game_functions();
        morva::set_fixes_services({});
        morva::reset_fixes();
        doubles.at(0x8006E93C, hp);
        doubles.at(0x8006E8D4, max_hp);
        std::vector<morva::KnownPortrait> table;
        for (uint32_t m = 0; m < 4; m++) {
            const uint32_t p = kPictures + 0x1000 * m, pal = p + 0x20, px = p + 0x300;
            kit::w16(p + 0x08, 4), kit::w16(p + 0x0A, 40), kit::w16(p + 0x0C, 40);
            kit::w32(p + 0x10, pal), kit::w32(p + 0x14, px);
            for (uint32_t i = 0; i < 1600; i++) kit::w8(px + i, static_cast<uint8_t>((i * (m + 3) + i / 11) % 200));
            table.push_back({morva::portrait_digest(kit::rdram(), px, 40, 40), 0x1E});
            characters[m] = kCharacters + 0x100 * m;
            kit::w32(characters[m] + 0x44, p);
        }
        while (table.size() < 13) table.push_back({0, 0});
        morva::set_known_portraits(table);
        ctx.gpr[reg::sp] = 0xFFFFFFFF00000000ull | kSp;
        pass();  // the markers put on: state 1 from here on
    }
    void pass() { morva::portrait_pass(kit::rdram(), &ctx, characters, 4); }
};

void BM_PortraitPass(benchmark::State& state) {
    Party party;
    for (auto _ : state) {
        party.pass();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PortraitPass);

// The anchor: FNV-1a 64 of four 1600-byte pictures in host memory.
void BM_HostFnv(benchmark::State& state) {
    std::vector<uint8_t> bytes(4 * 1600);
    for (std::size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7 + i / 11);
    for (auto _ : state) {
        uint64_t all = 0;
        for (int m = 0; m < 4; m++) {
            uint64_t h = 0xCBF29CE484222325ull;
            for (int i = 0; i < 1600; i++) h = (h ^ bytes[1600 * m + i]) * 0x100000001B3ull;
            all ^= h;
        }
        benchmark::DoNotOptimize(all);
    }
}
BENCHMARK(BM_HostFnv);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"portrait pass / host FNV-1a", "BM_PortraitPass", "BM_HostFnv"}});
}
