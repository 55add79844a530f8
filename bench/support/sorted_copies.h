#pragma once
// The host anchor the list benchmarks share: each iteration sorts a fresh copy of the same
// rows, and only the sort is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

template <typename Row, typename Less>
void time_sorted_copies(benchmark::State& state, const std::vector<Row>& base, Less less) {
    for (auto _ : state) {
        std::vector<Row> rows = base;
        const auto begin = std::chrono::steady_clock::now();
        std::sort(rows.begin(), rows.end(), less);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize(rows.data());
        state.SetIterationTime(s);
    }
}

}  // namespace bench
