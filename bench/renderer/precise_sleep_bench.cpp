// How late preciseSleepUntil wakes, against the plain thread sleep as the anchor: 100
// sleeps of each, 1.5 ms ahead, median and 90th percentile lateness in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "common/precise_sleep.h"
#include "common/timer.h"
#include "ratio_reporter.h"

namespace {

constexpr int sleeps = 100;
constexpr int64_t ahead = 1'500'000;

template <typename Sleep>
std::vector<double> lateness(Sleep sleep) {
    std::vector<double> late;
    for (int i = 0; i < sleeps; i++) {
        int64_t target = Prism::Timer::current() + ahead;
        sleep(target);
        late.push_back(static_cast<double>(Prism::Timer::current() - target) / 1000.0);
    }
    std::sort(late.begin(), late.end());
    return late;
}

double median(const std::vector<double>& v) { return (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0; }

void BM_PreciseSleepLateness(benchmark::State& state) {
    std::vector<double> precise, plain;
    for (auto _ : state) {
        precise = lateness([](int64_t t) { Prism::preciseSleepUntil(t); });
        plain = lateness([](int64_t t) {
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
        });
    }
    state.counters["precise_median_us"] = median(precise);
    state.counters["precise_p90_us"] = precise[sleeps * 9 / 10];
    state.counters["plain_median_us"] = median(plain);
    state.counters["plain_p90_us"] = plain[sleeps * 9 / 10];
    state.counters["plain_over_precise"] = median(plain) / std::max(median(precise), 1e-3);
}
BENCHMARK(BM_PreciseSleepLateness)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The plain sleep's median lateness over the precise one's: higher is better, so no goal.
    return bench::run_with_figures(argc, argv, {}, {},
                                   {{"plain sleep lateness / precise sleep lateness", "BM_PreciseSleepLateness", "plain_over_precise"}});
}
