// Runtime benchmarks. Each measurement runs next to an outside anchor doing the same job;
// after the run the ratios are printed (measurement time / anchor time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "consoleos/threads.h"

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // The median when the benchmark repeats (the hand-over ones do: they depend on
            // what else the machine runs), else the one run.
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Iteration && r.repetitions <= 1) time_[name] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") time_[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void ratio(const char* what, const std::string& measured, const std::string& anchor) const {
        auto m = time_.find(measured), a = time_.find(anchor);
        if (m == time_.end() || a == time_.end() || a->second == 0) return;
        std::printf("%-44s %.2fx  (%s / %s)\n", what, m->second / a->second, measured.c_str(), anchor.c_str());
    }

private:
    std::map<std::string, double> time_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.ratio("console-thread round trip vs raw ping-pong:", "BM_ConsoleRoundTrip", "BM_RawSemaphorePingPong");
    reporter.ratio("get_function vs std::unordered_map::find:", "BM_GetFunction", "BM_UnorderedMapFind");
    reporter.ratio("runtime heap vs glibc malloc/free:", "BM_RecompHeap", "BM_GlibcMallocSamePattern");
    reporter.ratio("1 MiB cartridge DMA vs memcpy:", "BM_CartridgeDma1MiB", "BM_Memcpy1MiB");
    consoleos::end_console_threads();
    return 0;
}
