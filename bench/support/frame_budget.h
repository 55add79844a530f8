#pragma once
// A screen's frame judged by its own time rather than against an anchor: its milliseconds a
// frame against the budget every menu or HUD frame of the edition's screens must stay within,
// stated as figure lines (ratio_reporter.h) with the ratios of the benchmarks that keep an
// outside anchor doing the same job.
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace bench {

// A menu or HUD frame of the edition's screens stays under this.
inline constexpr double screen_frame_budget_ms = 0.1;

struct FrameBudget {
    const char* what;
    std::string measured;  // the benchmark's name
    double budget_ms = screen_frame_budget_ms;
    double frames = 1;  // frames one iteration draws
};

// BENCHMARK_MAIN with the per-frame figures and then the ratios printed after the runs.
inline int run_with_budgets(int argc, char** argv, const std::vector<FrameBudget>& frames,
                            const std::vector<Ratio>& ratios = {}) {
    std::vector<Budget> budgets;
    for (const FrameBudget& f : frames) budgets.push_back({f.what, f.measured, f.budget_ms, nullptr, f.frames});
    return run_with_figures(argc, argv, ratios, budgets);
}

}  // namespace bench
