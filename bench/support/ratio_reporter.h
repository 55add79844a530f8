#pragma once
// Runs the benchmarks and then prints each measurement's ratio to its anchor (measured time
// / anchor time), one line each, so that the anchors' ratios close the output.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // The median when the benchmark repeats, else the one run. Keyed by the function
            // name and its arguments ("BM_AspMainOnly/32").
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) time_[name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") time_[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Measured time per iteration in the reporter's unit, or 0 when it did not run.
    double time(const std::string& name) const {
        auto it = time_.find(name);
        return it == time_.end() ? 0 : it->second;
    }
    void ratio(const char* what, const std::string& measured, const std::string& anchor) const {
        const double m = time(measured), a = time(anchor);
        if (m == 0 || a == 0) return;
        std::printf("%-44s %.2fx  (%s / %s)\n", what, m / a, measured.c_str(), anchor.c_str());
    }

private:
    std::map<std::string, double> time_;
};

struct Ratio {
    const char* what;
    std::string measured, anchor;
};

// BENCHMARK_MAIN with the ratios printed after the runs.
inline int run_with_ratios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const Ratio& r : ratios) reporter.ratio(r.what, r.measured, r.anchor);
    std::fflush(stdout);
    return 0;
}

}  // namespace bench
