#pragma once
// A console reporter that remembers each benchmark's time (the median when it repeats, else
// its one run; real time for benchmarks measured in real time, else processor time) so that
// ratios of a measurement to its anchor can be printed after the runs. A benchmark with
// arguments is named with them ("BM_AspMainOnly/32").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
            const double time = r.run_name.time_type.empty() ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) time_[name] = time;
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") time_[name] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints measured time / anchor time, when both ran.
    void ratio(const char* what, const std::string& measured, const std::string& anchor) const {
        auto m = time_.find(measured), a = time_.find(anchor);
        if (m == time_.end() || a == time_.end() || a->second == 0) return;
        std::printf("%-44s %.2fx  (%s / %s)\n", what, m->second / a->second, measured.c_str(), anchor.c_str());
    }

private:
    std::map<std::string, double> time_;
};

struct Ratio {
    const char* what;
    std::string measured, anchor;
};

// BENCHMARK_MAIN with the ratios printed after the runs, so that they close the output.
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
