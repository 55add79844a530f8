// The achievements file rewritten (header, fights_won and 72 unlocked lines, through the shared
// atomic writer) against the same bytes written with bare POSIX calls: open, write, fsync,
// close, rename. Both on the system's temporary folder, where the sync is what costs. A shared
// disk is noisy: run with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "achievements/achievements.h"
#include "kit.h"
#include "ratio_reporter.h"
#include "saves/saves.h"

namespace {

namespace ach = morva::achievements;

void fill_state() {
    ach::reset_achievements();
    auto& s = ach::achievement_state();
    s.file_read = true;
    s.fights_won = 123;
    for (const auto& d : ach::achievement_defs()) s.unlocked[d.id] = "2026-03-01 18:45";
}

void BM_AchievementsRewrite(benchmark::State& state) {
    kit::TempDir dir;
    morva_saves_set_path(dir / "morva.mpk");
    fill_state();
    for (auto _ : state) {
        ach::achievement_state().fights_won++;
        if (!ach::save_achievements()) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    ach::reset_achievements();
    morva_saves_set_path({});
}
BENCHMARK(BM_AchievementsRewrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PosixRewrite(benchmark::State& state) {
    kit::TempDir dir;
    fill_state();
    const std::string target = (dir / "achievements-anchor.txt").string(), tmp = target + ".tmp";
    for (auto _ : state) {
        ach::achievement_state().fights_won++;
        const std::string text = ach::achievements_file_text("morva", ach::achievement_state());
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0 ||
            ::close(fd) != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) {
            state.SkipWithError("the anchor's write failed");
            break;
        }
    }
    ach::reset_achievements();
}
BENCHMARK(BM_PosixRewrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"achievements file rewrite vs bare open/write/fsync/close/rename:",
                                    "BM_AchievementsRewrite", "BM_PosixRewrite"}});
}
