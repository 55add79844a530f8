// One block write through the Controller Pak store (copy from console memory, the whole
// 32 KiB pack through a ".tmp" sibling, sync, rename) against the same rewrite with bare
// POSIX calls: open, write, fsync, close, rename. Both on the system's temporary folder, a
// disk, where the syncs are what costs. A shared disk is noisy: run with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "kit.h"
#include "ratio_reporter.h"
#include "saves/saves.h"

namespace {

int no_backups() { return 0; }

// A new pack in a scratch folder, opened; answers the console buffer the writes copy from.
uint32_t open_new_pack(const kit::TempDir& dir) {
    kit::reset();
    morva::reset_pak_store();
    morva::SavesServices services;
    services.settings.save_backups = no_backups;
    morva::set_saves_services(services);
    morva_pak_set_path(dir / "morva.mpk");
    const uint32_t buffer = kit::alloc(32);
    static std::FILE* null = std::freopen("/dev/null", "w", stderr);  // "created ..."
    (void)null;
    kit::call(game::__osContRamRead_recomp, 0u, 0u, 0u, buffer);
    return buffer;
}

void write_block(uint32_t buffer, uint32_t block) {
    kit::w32(buffer, block);
    kit::call(game::__osContRamWrite_recomp, 0u, 0u, block, buffer, 0u);
}

void BM_PakBlockWrite(benchmark::State& state) {
    kit::TempDir dir;
    const uint32_t buffer = open_new_pack(dir);
    uint32_t block = 16;
    for (auto _ : state) {
        write_block(buffer, block);
        block = block == 1023 ? 16 : block + 1;
    }
    morva::reset_pak_store();
}
BENCHMARK(BM_PakBlockWrite)->UseRealTime()->Unit(benchmark::kMillisecond);

// What one game save costs: about 250 block writes (a 7 KiB note, its page tables and its
// note entry), one after another.
void BM_PakSaveOf250Blocks(benchmark::State& state) {
    kit::TempDir dir;
    const uint32_t buffer = open_new_pack(dir);
    for (auto _ : state)
        for (uint32_t block = 16; block < 266; block++) write_block(buffer, block);
    morva::reset_pak_store();
}
BENCHMARK(BM_PakSaveOf250Blocks)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PosixWriteSyncRename(benchmark::State& state) {
    kit::TempDir dir;
    const std::string target = (dir / "anchor.mpk").string();
    const std::string tmp = target + ".tmp";
    std::vector<uint8_t> image(32768, 0x5A);
    for (auto _ : state) {
        image[100]++;
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size()) || ::fsync(fd) != 0 ||
            ::close(fd) != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) {
            state.SkipWithError("the anchor's write failed");
            break;
        }
    }
}
BENCHMARK(BM_PosixWriteSyncRename)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv, {{"pack block write vs bare write-sync-rename:", "BM_PakBlockWrite", "BM_PosixWriteSyncRename"}});
}
