// SortArray on 10,000 records of 8 bytes in console memory, ordered by a game function that
// answers -1, 0 or 1, against std::sort of a host copy with the same comparison reached
// through a function pointer. Only the sorts are timed (each starts from the same unsorted
// records); the ratio and both comparison counts are printed at the end of the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "memory/prelude.h"
#include "heap/heap.h"
#include "kit.h"
#include "recomp/sections.h"
#include "widgets/sort.h"
#include "ratio_reporter.h"

namespace {

constexpr uint32_t kCount = 10000;
constexpr uint32_t kCmpAt = 0x80FF0400;
constexpr uint32_t kRecords = 0x80400000;

struct Record {
    uint32_t key, id;
};

const std::vector<Record>& input() {
    static const std::vector<Record> records = [] {
        std::mt19937 rng(125);
        std::vector<Record> r(kCount);
        for (uint32_t i = 0; i < kCount; i++) r[i] = {static_cast<uint32_t>(rng() % 50000), i};
        return r;
    }();
    return records;
}

uint64_t g_game_compares = 0, g_host_compares = 0;
double g_seconds[2] = {0, 0};  // per sort: game, host

// The comparison as game code: records by console address, the answer in v0.
GAME_FUNC(compare_keys) {
    g_game_compares++;
    const uint32_t a = recomp::mem_u32(rdram, game::abi::a0(ctx)), b = recomp::mem_u32(rdram, game::abi::a1(ctx));
    game::abi::ret(ctx, a < b ? static_cast<uint32_t>(-1) : a > b ? 1u : 0u);
}

// The same comparison for host records.
int host_compare(const Record* a, const Record* b) {
    g_host_compares++;
    return a->key < b->key ? -1 : a->key > b->key ? 1 : 0;
}
int (*volatile g_host_compare)(const Record*, const Record*) = host_compare;

void BM_SortArrayGame(benchmark::State& state) {
    kit::reset();
    kit::install_throwing_crash_check();
    uint8_t* rdram = kit::rdram();
    kit::call(game::HeapInit, 0x80200000u, 0x100000u);
    recomp::add_function(kCmpAt, compare_keys);
    double total = 0;
    uint64_t sorts = 0;
    g_game_compares = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCount; i++) {
            recomp::mem_u32(rdram, kRecords + 8 * i) = input()[i].key;
            recomp::mem_u32(rdram, kRecords + 8 * i + 4) = input()[i].id;
        }
        const auto begin = std::chrono::steady_clock::now();
        kit::call(game::SortArray, kRecords, kCount, 8u, kCmpAt);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
        total += s;
        sorts++;
    }
    for (uint32_t i = 1; i < kCount; i++)
        if (recomp::mem_u32(rdram, kRecords + 8 * (i - 1)) > recomp::mem_u32(rdram, kRecords + 8 * i))
            state.SkipWithError("not sorted");
    g_seconds[0] = total / static_cast<double>(sorts);
    state.counters["compares"] = static_cast<double>(g_game_compares) / static_cast<double>(sorts);
}

void BM_StdSortHost(benchmark::State& state) {
    std::vector<Record> records;
    double total = 0;
    uint64_t sorts = 0;
    g_host_compares = 0;
    for (auto _ : state) {
        records = input();
        const auto begin = std::chrono::steady_clock::now();
        std::sort(records.begin(), records.end(),
                  [](const Record& a, const Record& b) { return g_host_compare(&a, &b) < 0; });
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(s);
        total += s;
        sorts++;
        benchmark::DoNotOptimize(records.data());
    }
    g_seconds[1] = total / static_cast<double>(sorts);
    state.counters["compares"] = static_cast<double>(g_host_compares) / static_cast<double>(sorts);
}

BENCHMARK(BM_SortArrayGame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));
BENCHMARK(BM_StdSortHost)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(bench::minTime(1.0));

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_seconds[0] > 0 && g_seconds[1] > 0) {
        std::printf("SortArray vs std::sort, 10,000 records: %.2fx\n", g_seconds[0] / g_seconds[1]);
        bench::printRatioFigure("SortArray / std::sort, 10,000 records", g_seconds[0] / g_seconds[1], 0);
    }
    return 0;
}
