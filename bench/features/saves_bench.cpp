// One native quick save's files (the 7 KiB slot from console memory through a ".tmp" sibling,
// its save-version, fair-play and bestiary lines appended, synced, the slot renamed) against
// the same with bare POSIX calls: open, write, fsync, close, rename of 7168 bytes and three
// O_APPEND writes. Both on the system's temporary folder, a disk, where the syncs are what
// costs. A shared disk is noisy: run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit.h"
#include "ratio_reporter.h"
#include "saves/saves.h"

namespace {

constexpr uint32_t kSaveBuffer = 0x80F84000;

void BM_QuickSaveFiles(benchmark::State& state) {
    kit::TempDir dir;
    kit::reset();
    morva::reset_native_saves();
    morva_saves_set_path(dir / "morva.mpk");
    morva::bestiary_kind_entry("Giant Rat").fought = 3;
    morva::bestiary_kind_entry("Wolf").fought = 7;
    uint32_t n = 0;
    for (auto _ : state) {
        kit::w32(kSaveBuffer, ++n);  // a new game state each time
        if (!morva::write_save_slot(kit::rdram(), kSaveBuffer, morva::quick_save_slot)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    morva::reset_native_saves();
}
BENCHMARK(BM_QuickSaveFiles)->UseRealTime()->Unit(benchmark::kMillisecond);

bool append(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return ::close(fd) == 0 && ok;
}

void BM_PosixSlotAndThreeAppends(benchmark::State& state) {
    kit::TempDir dir;
    const std::string target = (dir / "anchor-quicksave.sav").string();
    const std::string tmp = target + ".tmp";
    const std::string versions = (dir / "save-versions.txt").string(), rules = (dir / "save-rules.txt").string(),
                      bestiary = (dir / "save-bestiary.txt").string();
    std::vector<uint8_t> image(7168, 0x5A);
    for (auto _ : state) {
        image[100]++;
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size()) || ::fsync(fd) != 0 ||
            ::close(fd) != 0 || !append(versions, "0123456789abcdef original\n") ||
            !append(rules, "0123456789abcdef 1110110 - -\n") ||
            !append(bestiary, "0123456789abcdef Giant_Rat|3|0|0|-|0;Wolf|7|0|0|-|0\n") ||
            ::rename(tmp.c_str(), target.c_str()) != 0) {
            state.SkipWithError("the anchor's write failed");
            break;
        }
    }
}
BENCHMARK(BM_PosixSlotAndThreeAppends)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"quick save vs bare slot write and three appends:", "BM_QuickSaveFiles",
                                    "BM_PosixSlotAndThreeAppends"}});
}
