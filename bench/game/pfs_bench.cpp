// One game save of 7,168 bytes (PakCreateFile + PakWriteFile) through the card library on
// the real page store, against as many bare POSIX write-sync-rename cycles of a 32 KiB file
// as the save makes block writes. Both on the system's temporary folder, where the syncs are
// what costs. A shared disk is noisy: run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "console.h"
#include "consoleos/controllers.h"
#include "controller/controller.h"
#include "kit.h"
#include "pak_store_bench.h"
#include "ratio_reporter.h"
#include "recorder.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace {

namespace ct = game::controller;

// Block writes of one save: the inode page and its mirror (16), the entry at creation, 224
// data blocks, and the entry once more at the first write.
constexpr int writes_per_save = 16 + 1 + 224 + 1;

void BM_PakSave7K(benchmark::State& state) {
    kit::TempDir dir;
    pakbench::open_pak_store(dir);
    const uint32_t data = kit::alloc(7168), file = kit::alloc(4);
    const uint32_t name = kit::alloc_string("MORVA"), ext = kit::alloc_string("A");
    for (uint32_t i = 0; i < 7168; i += 4) kit::w32(data + i, i * 2654435761u);
    kit::on_game_thread([&] {
        kit::call(0x800B4F60u, game::mem::lock, game::mem::lock_buffer, 1u);
        if (kit::call(game::PakInitFileSystem, 0u).u32() != 0) {
            state.SkipWithError("the card did not start");
            return;
        }
        for (auto _ : state) {
            const uint32_t created = kit::call(game::PakCreateFile, file, name, ext, 0x3430u, 0x4E4D5645u, 7168u, 0u).u32();
            const uint32_t written = kit::call(game::PakWriteFile, data, kit::r8(file), 0u, 7168u, 0u).u32();
            state.PauseTiming();
            const uint32_t deleted = kit::call(game::PakDeleteFile, 0u, kit::r8(file)).u32();
            state.ResumeTiming();
            if (created != 0 || written != 0 || deleted != 0) {
                state.SkipWithError("the save failed");
                break;
            }
        }
    });
    morva::reset_pak_store();
    consoleos::set_pak_store({});
}
BENCHMARK(BM_PakSave7K)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PosixWriteSyncRenameCycles(benchmark::State& state) {
    kit::TempDir dir;
    const std::string target = (dir / "anchor.mpk").string();
    const std::string tmp = target + ".tmp";
    std::vector<uint8_t> image(32768, 0x5A);
    for (auto _ : state) {
        for (int i = 0; i < writes_per_save; i++) {
            image[100]++;
            const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size()) ||
                ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) {
                state.SkipWithError("the anchor's write failed");
                return;
            }
        }
    }
}
BENCHMARK(BM_PosixWriteSyncRenameCycles)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(
        argc, argv, {{"7 KiB card save vs bare write-sync-rename cycles:", "BM_PakSave7K", "BM_PosixWriteSyncRenameCycles"}});
}
