#pragma once
// A screen's frame judged by its own time rather than against an anchor: its milliseconds a
// frame, the budget it must stay within, and its share of the console's 16.7 ms frame, printed
// after the runs (with the ratios of the benchmarks that keep an outside anchor doing the same
// job). Every per-frame figure of the screen benchmarks is printed here, in one form.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace bench {

inline constexpr double console_frame_ms = 1000.0 / 60.0;
// A menu or HUD frame of the edition's screens stays under this.
inline constexpr double screen_frame_budget_ms = 0.1;

struct FrameBudget {
    const char* what;
    std::string measured;  // the benchmark's name
    double budget_ms = screen_frame_budget_ms;
    double frames = 1;  // frames one iteration draws
};

// The ratio reporter that also keeps each benchmark's time in milliseconds (the median when
// it repeats).
class FrameReporter : public RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            const double t = r.run_name.time_type.empty() ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            const double ms = t / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1000.0;
            if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) ms_[name] = ms;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") ms_[name] = ms;
        }
        RatioReporter::ReportRuns(runs);
    }
    // "<what>  0.0123 ms a frame, budget 0.10 ms (within), 0.07 % of 16.7 ms"
    void per_frame(const FrameBudget& b) const {
        const auto m = ms_.find(b.measured);
        if (m == ms_.end() || b.frames <= 0) return;
        const double ms = m->second / b.frames;
        std::printf("%-44s %.4f ms a frame, budget %.2f ms (%s), %.2f %% of %.1f ms\n", b.what, ms, b.budget_ms,
                    ms <= b.budget_ms ? "within" : "OVER", 100.0 * ms / console_frame_ms, console_frame_ms);
    }

private:
    std::map<std::string, double> ms_;
};

// BENCHMARK_MAIN with the per-frame figures and then the ratios printed after the runs.
inline int run_with_budgets(int argc, char** argv, const std::vector<FrameBudget>& budgets,
                            const std::vector<Ratio>& ratios = {}) {
    benchmark::Initialize(&argc, argv);
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const FrameBudget& b : budgets) reporter.per_frame(b);
    for (const Ratio& r : ratios) reporter.ratio(r.what, r.measured, r.anchor);
    std::fflush(stdout);
    return 0;
}

}  // namespace bench
