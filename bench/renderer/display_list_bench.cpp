// The display-list walk against a plain loop that reads the same words and switches on the
// opcode byte, and microcode identification against XXH3_64bits of the same bytes
// (libxxhash). Each benchmark times both in the same run and prints walk_over_plain or
// identify_over_xxh3 (lower is better).
#include <benchmark/benchmark.h>
#include <xxhash.h>
// The anchor stays the plain XXH3_64bits; the dispatched entries are named as such.
#define XXH_DISPATCH_DISABLE_REPLACE
#include <xxh_x86dispatch.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "framebuffers/workload.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "ratio_reporter.h"

namespace {

using namespace Prism;
using Clock = std::chrono::steady_clock;

constexpr uint8_t opCheap = 0x01, opCall = 0xDE, opEnd = 0xDF, opNothing = 0x00;
constexpr uint32_t commands = 1'000'000;
constexpr uint32_t listAddress = 0x1000, subroutineAddress = 0x800;

uint64_t sink = 0;
// The cheap command's work in both loops: one store, no dependency between commands.
uint32_t lastValues[16];

void cheapHandler(RendererState*, DisplayListCursor* cursor) { lastValues[(*cursor)[1] & 15] = (*cursor)[1]; }
void callHandler(RendererState* state, DisplayListCursor* cursor) {
    if (!state->pushReturnAddress(*cursor)) {
        *cursor = nullptr;
        return;
    }
    *cursor = state->jumpCursor(state->rsp->fromSegmentedMasked((*cursor)[1]));
}
void endHandler(RendererState* state, DisplayListCursor* cursor) { *cursor = state->popReturnAddress(); }

// Blocks of 8 listed commands (4 cheap, 3 without a handler, 1 call) plus the called end:
// nine walked commands per block, one million in all.
std::vector<uint32_t> buildList() {
    std::vector<uint32_t> list;
    const uint8_t block[8] = {opNothing, opCheap, opNothing, opCheap, opCall, opCheap, opNothing, opCheap};
    for (uint32_t walked = 0; walked + 9 <= commands; walked += 9) {
        for (uint8_t op : block) {
            list.push_back(uint32_t(op) << 24);
            list.push_back(op == opCall ? subroutineAddress : walked);
        }
    }
    list.push_back(uint32_t(opEnd) << 24);
    list.push_back(0);
    return list;
}

// Reads the same words in the same order and does the same work, with a switch.
uint64_t plainWalk(const uint32_t* memory, const uint32_t* start) {
    const uint32_t* stack[16];
    int depth = 0;
    uint64_t sum = 0;
    for (const uint32_t* c = start; c != nullptr; c += 2) {
        switch (c[0] >> 24) {
        case opCheap: lastValues[c[1] & 15] = c[1]; break;
        case opCall:
            stack[depth++] = c;
            c = memory + (c[1] & 0xFFFFF8u) / 4 - 2;
            break;
        case opEnd:
            c = depth > 0 ? stack[--depth] : nullptr;
            if (c == nullptr) return sum;
            sum++;
            break;
        default: break;
        }
    }
    return sum;
}

void BM_DisplayListWalk(benchmark::State& bench) {
    const std::vector<uint32_t> list = buildList();
    const uint32_t memorySize = 16u << 20;
    std::vector<uint32_t> memory(memorySize / 4, 0);
    memory[subroutineAddress / 4] = uint32_t(opEnd) << 24;
    std::memcpy(memory.data() + listAddress / 4, list.data(), list.size() * 4);
    uint8_t* rdram = reinterpret_cast<uint8_t*>(memory.data());

    uint32_t mi = 0;
    RendererState state(rdram, &mi, [](RendererState*) {}, memorySize);
    Workload workload;
    state.setCurrentWorkload(&workload);
    Interpreter interpreter;
    interpreter.setState(&state);
    GBI gbi;
    gbi.commands[opCheap] = cheapHandler;
    gbi.commands[opCall] = callHandler;
    gbi.commands[opEnd] = endHandler;
    interpreter.currentGBI = &gbi;
    const DisplayListCursor start = memory.data() + listAddress / 4;

    Clock::duration walkTime{}, plainTime{};
    for (auto _ : bench) {
        auto t0 = Clock::now();
        interpreter.processDisplayLists(listAddress, start);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(sink += plainWalk(memory.data(), start));
        auto t2 = Clock::now();
        walkTime += t1 - t0;
        plainTime += t2 - t1;
    }
    const double walkSeconds = std::chrono::duration<double>(walkTime).count();
    const double plainSeconds = std::chrono::duration<double>(plainTime).count();
    bench.counters["walk_Mcmd_per_s"] = double(commands) * bench.iterations() / walkSeconds / 1e6;
    bench.counters["plain_Mcmd_per_s"] = double(commands) * bench.iterations() / plainSeconds / 1e6;
    bench.counters["walk_over_plain"] = walkSeconds / plainSeconds;
}
BENCHMARK(BM_DisplayListWalk)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(1.0));

void BM_MicrocodeIdentification(benchmark::State& bench) {
    constexpr uint32_t textAddress = 0x10000, dataAddress = 0x20000, memorySize = 0x40000;
    std::vector<uint8_t> memory(memorySize);
    std::mt19937 random(34);
    for (uint8_t& b : memory) b = static_cast<uint8_t>(random());
    // The shipped rows, and rows reaching the longest sizes of both tables (0x18D0 text,
    // 0xFC0 data) so that identification reads the same bytes as the anchor.
    GBIDatabase database = GBIDatabase::builtIn();
    database.addTextSignature(0x18D0, XXH3_64bits(memory.data() + textAddress, 0x18D0), {"S2DEX2.xbus 2.08"});
    database.addDataSignature(0xFC0, XXH3_64bits(memory.data() + dataAddress, 0xFC0), {"S2DEX2.xbus 2.08"});
    GBIManager manager(database);

    Clock::duration identifyTime{}, hashTime{}, dispatchTime{};
    for (auto _ : bench) {
        auto t0 = Clock::now();
        for (int i = 0; i < 100; i++) benchmark::DoNotOptimize(manager.getGBIForRDRAM(memory.data(), textAddress, dataAddress, memorySize));
        auto t1 = Clock::now();
        for (int i = 0; i < 100; i++) {
            benchmark::DoNotOptimize(XXH3_64bits(memory.data() + textAddress, 0x18D0));
            benchmark::DoNotOptimize(XXH3_64bits(memory.data() + dataAddress, 0xFC0));
        }
        auto t2 = Clock::now();
        for (int i = 0; i < 100; i++) {
            benchmark::DoNotOptimize(XXH3_64bits_dispatch(memory.data() + textAddress, 0x18D0));
            benchmark::DoNotOptimize(XXH3_64bits_dispatch(memory.data() + dataAddress, 0xFC0));
        }
        auto t3 = Clock::now();
        identifyTime += t1 - t0;
        hashTime += t2 - t1;
        dispatchTime += t3 - t2;
    }
    if (manager.getGBIForRDRAM(memory.data(), textAddress, dataAddress, memorySize) == nullptr) bench.SkipWithError("no match");
    const double identifySeconds = std::chrono::duration<double>(identifyTime).count();
    const double hashSeconds = std::chrono::duration<double>(hashTime).count();
    bench.counters["identify_us"] = identifySeconds / (100.0 * bench.iterations()) * 1e6;
    bench.counters["xxh3_us"] = hashSeconds / (100.0 * bench.iterations()) * 1e6;
    bench.counters["identify_over_xxh3"] = identifySeconds / hashSeconds;
    // The same bytes through the library's vector-unit dispatch, for comparison.
    bench.counters["identify_over_xxh3_dispatch"] = identifySeconds / std::chrono::duration<double>(dispatchTime).count();
}
BENCHMARK(BM_MicrocodeIdentification)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_figures(argc, argv, {}, {},
                                   {{"display-list walk / decoding the same words", "BM_DisplayListWalk", "walk_over_plain"},
                                    {"microcode identification / XXH3 of the text", "BM_MicrocodeIdentification", "identify_over_xxh3"}});
}
