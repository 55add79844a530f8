#pragma once
// A console reporter that remembers each benchmark's time (the median when it repeats, else
// its one run; real time for benchmarks measured in real time, else processor time) and its
// counters, so that figures can be printed after the runs. A benchmark with arguments is named
// with them ("BM_AspMainOnly/32").
//
// Every benchmark states what it is judged by in lines of one form, which scripts/bench.sh
// gathers into its table:
//
//   figure: <value> goal: <goal> met: yes|no|- -- <what>
//
// where a ratio to the outside anchor reads "2.31x" (goal "3x": met when the ratio is at most
// that), and a per-frame figure reads "0.42 ms (2.5 % of 16.7 ms)" (goal "1 ms", a budget: met
// when the time is at most that). A figure without a goal says "goal: none met: -".
//   - a ratio of two benchmarks' times: Ratio{what, measured, anchor, goal} in run_with_ratios,
//     or reporter.ratio(what, measured, anchor, goal) in a main of its own;
//   - a ratio the benchmark works out itself in a counter: reporter.counterRatio(...);
//   - a frame against a budget: Budget{what, benchmark, budget_ms} in run_with_figures (the
//     benchmark's time per iteration is one frame; `frames` splits an iteration into several),
//     or Budget{..., counter} for a counter holding milliseconds per frame;
//   - anything worked out by hand: printRatioFigure / printFrameFigure.
//
// MORVA_BENCH_SHORT=1 runs every benchmark briefly (scripts/bench.sh): a benchmark's minimum
// time and repetitions are taken through minTime() and repetitions(), and run_with_* adds
// --benchmark_min_time for the rest.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The console's frame, 1/60 s, that a frame's budget is a share of.
inline constexpr double consoleFrameMs = 1000.0 / 60.0;

inline bool shortMode() {
    const char* v = std::getenv("MORVA_BENCH_SHORT");
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}
// A benchmark's ->MinTime(minTime(1.0)) and ->Repetitions(repetitions(5)): as given, or brief
// in the short mode.
inline double minTime(double seconds) { return shortMode() ? 0.05 : seconds; }
inline int repetitions(int count) { return shortMode() ? 1 : count; }

inline void printRatioFigure(const char* what, double ratio, double goal) {
    if (goal > 0) {
        std::printf("figure: %.2fx goal: %gx met: %s -- %s\n", ratio, goal, ratio <= goal ? "yes" : "no", what);
    } else {
        std::printf("figure: %.2fx goal: none met: - -- %s\n", ratio, what);
    }
}

inline void printFrameFigure(const char* what, double ms, double budgetMs) {
    const double share = 100.0 * ms / consoleFrameMs;
    if (budgetMs > 0) {
        std::printf("figure: %.3f ms (%.1f %% of 16.7 ms) goal: %g ms met: %s -- %s\n", ms, share, budgetMs,
                    ms <= budgetMs ? "yes" : "no", what);
    } else {
        std::printf("figure: %.3f ms (%.1f %% of 16.7 ms) goal: none met: - -- %s\n", ms, share, what);
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            if (r.error_occurred) failed_ = true;
            const double time = r.run_name.time_type.empty() ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            const bool kept = (r.run_type == Run::RT_Iteration && r.repetitions <= 1) ||
                              (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median");
            if (!kept || r.error_occurred) continue;
            time_[name] = time;
            seconds_[name] = time / benchmark::GetTimeUnitMultiplier(r.time_unit);
            for (const auto& [counter, value] : r.counters) counters_[name][counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints measured time / anchor time, when both ran, and its figure line.
    void ratio(const char* what, const std::string& measured, const std::string& anchor, double goal = 0) const {
        auto m = time_.find(measured), a = time_.find(anchor);
        if (m == time_.end() || a == time_.end() || a->second == 0) return;
        const double r = m->second / a->second;
        std::printf("%-44s %.2fx  (%s / %s)\n", what, r, measured.c_str(), anchor.c_str());
        printRatioFigure(what, r, goal);
    }
    // A ratio the benchmark worked out itself, in one of its counters.
    void counterRatio(const char* what, const std::string& benchmark, const std::string& counter, double goal = 0) const {
        if (const double* v = counterOf(benchmark, counter)) printRatioFigure(what, *v, goal);
    }
    // A frame: the benchmark's time per iteration over `frames` frames, against a budget.
    void frame(const char* what, const std::string& benchmark, double budgetMs, double frames = 1) const {
        auto s = seconds_.find(benchmark);
        if (s != seconds_.end()) printFrameFigure(what, s->second * 1e3 / frames, budgetMs);
    }
    // A frame whose milliseconds the benchmark keeps in one of its counters.
    void counterFrame(const char* what, const std::string& benchmark, const std::string& counterMs, double budgetMs) const {
        if (const double* v = counterOf(benchmark, counterMs)) printFrameFigure(what, *v, budgetMs);
    }
    // Whether a benchmark stopped with an error.
    bool failed() const { return failed_; }

private:
    const double* counterOf(const std::string& benchmark, const std::string& counter) const {
        auto b = counters_.find(benchmark);
        if (b == counters_.end()) return nullptr;
        auto c = b->second.find(counter);
        return c == b->second.end() ? nullptr : &c->second;
    }
    std::map<std::string, double> time_;
    std::map<std::string, double> seconds_;
    std::map<std::string, std::map<std::string, double>> counters_;
    bool failed_ = false;
};

struct Ratio {
    const char* what;
    std::string measured, anchor;
    double goal = 0;  // none
};

// A per-frame figure: the benchmark's time per iteration (or the milliseconds in `counter`)
// over `frames` frames, against a budget in milliseconds (0: none).
struct Budget {
    const char* what;
    std::string benchmark;
    double budgetMs = 0;
    const char* counter = nullptr;
    double frames = 1;
};

// A benchmark's own ratio kept in a counter.
struct CounterRatio {
    const char* what;
    std::string benchmark, counter;
    double goal = 0;
};

// benchmark::Initialize with the short mode's --benchmark_min_time added.
inline void initialize(int* argc, char** argv) {
    static std::vector<char*> args;
    static char shortTime[] = "--benchmark_min_time=0.05";
    args.assign(argv, argv + *argc);
    if (shortMode()) args.push_back(shortTime);
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
}

// BENCHMARK_MAIN with the figures printed after the runs, so that they close the output. Exits
// 1 when a benchmark stopped with an error.
inline int run_with_figures(int argc, char** argv, const std::vector<Ratio>& ratios, const std::vector<Budget>& budgets,
                            const std::vector<CounterRatio>& counterRatios = {}) {
    initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const Ratio& r : ratios) reporter.ratio(r.what, r.measured, r.anchor, r.goal);
    for (const CounterRatio& r : counterRatios) reporter.counterRatio(r.what, r.benchmark, r.counter, r.goal);
    for (const Budget& b : budgets) {
        if (b.counter != nullptr) {
            reporter.counterFrame(b.what, b.benchmark, b.counter, b.budgetMs);
        } else {
            reporter.frame(b.what, b.benchmark, b.budgetMs, b.frames);
        }
    }
    std::fflush(stdout);
    return reporter.failed() ? 1 : 0;
}

inline int run_with_ratios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    return run_with_figures(argc, argv, ratios, {});
}

}  // namespace bench
