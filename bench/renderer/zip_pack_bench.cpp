// Listing and reading every entry of a 5,000-entry texture pack archive: the zip file
// system against the outside anchors `unzip -t` (a process over the same archive) and
// minizip's reader (in process). Prints the ratios after the runs.
#include <benchmark/benchmark.h>

#include <unzip.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "texture_packs/file_system_zip.h"
#include "ratio_reporter.h"

namespace fs = std::filesystem;

namespace {

constexpr int EntryCount = 5000;

// Builds the test data on construction: a temporary folder with a `pack` tree and the `pack.zip`
// made from it. `bytes` sums the uncompressed sizes, which main uses to check both readers and the
// benchmarks use for throughput.
struct Archive {
    fs::path folder;
    fs::path path;
    uint64_t bytes = 0;
    Archive() {
        // mkdtemp replaces the X's in place, so it needs a writable string and not the path's own
        // constant text.
        std::string pattern = (fs::temp_directory_path() / "morva-zip-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        // The fixed seed gives the same sizes and contents on every run.
        std::mt19937 random(5000);
        for (int i = 0; i < EntryCount; i++) {
            // Pictures of a few hundred bytes to 16 KiB; every third one incompressible.
            size_t size = 256 + random() % 16384;
            std::vector<char> content(size);
            for (size_t j = 0; j < size; j++) {
                // The other entries hold runs of 32 equal bytes, which deflate well. In entry 1,
                // bytes 64 to 95 are all 2 ^ 1 = 3.
                content[j] = i % 3 == 0 ? char(random()) : char((j / 32) ^ (i & 0x1F));
            }
            // Entry 123 becomes pack/dir23/123.png, so each of the 50 folders gets 100 files.
            fs::path file = folder / "pack" / ("dir" + std::to_string(i % 50)) / (std::to_string(i) + ".png");
            fs::create_directories(file.parent_path());
            // The temporary stream closes at the end of this statement, so the file is complete
            // before zip reads it.
            std::ofstream(file, std::ios::binary).write(content.data(), std::streamsize(size));
            bytes += size;
        }
        path = folder / "pack.zip";
        // Running zip inside `pack` keeps the temporary path out of the entry names. The archive
        // lands one level up, outside the tree being packed.
        std::string command = "cd '" + (folder / "pack").string() + "' && zip -q -r ../pack.zip .";
        if (std::system(command.c_str()) != 0) {
            fprintf(stderr, "zip failed\n");
            std::exit(1);
        }
    }
    ~Archive() { fs::remove_all(folder); }
};

// The archive is built on the first call, and its folder is removed when the static is destroyed
// at normal exit.
Archive& archive() {
    static Archive instance;
    return instance;
}

// Opens the archive anew on each call, so listing the entries is part of the measured time.
uint64_t readWithFileSystem() {
    auto pack = Prism::FileSystemZip::create(archive().path, "");
    uint64_t total = 0;
    std::vector<uint8_t> buffer;
    for (auto it = pack->begin(), end = pack->end(); it != end; ++it) {
        // One buffer serves all entries, so it stops reallocating once it has met the largest, at
        // most 256 + 16383 = 16639 bytes.
        buffer.resize(pack->fileSize(*it));
        if (!pack->readFile(*it, buffer.data(), buffer.size())) std::abort();
        total += buffer.size();
    }
    return total;
}

uint64_t readWithMinizip() {
    unzFile file = unzOpen64(archive().path.c_str());
    uint64_t total = 0;
    std::vector<uint8_t> buffer;
    for (int status = unzGoToFirstFile(file); status == UNZ_OK; status = unzGoToNextFile(file)) {
        unz_file_info64 info;
        char name[512];
        unzGetCurrentFileInfo64(file, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
        // `zip -r` also stores the folders, as names ending in a slash. They carry no content and
        // would only add empty reads.
        if (name[0] != 0 && name[strlen(name) - 1] == '/') continue;
        buffer.resize(info.uncompressed_size);
        unzOpenCurrentFile(file);
        int read = unzReadCurrentFile(file, buffer.data(), unsigned(buffer.size()));
        // minizip reports a checksum mismatch when the entry is closed, so the close status
        // matters as much as the length read.
        if (unzCloseCurrentFile(file) != UNZ_OK || read != int(buffer.size())) std::abort();
        total += buffer.size();
    }
    unzClose(file);
    return total;
}

// `unzip -t` decompresses and checks each entry without writing files. The time includes starting
// the shell and the process.
void runUnzipTest() {
    std::string command = "unzip -tqq '" + archive().path.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0) std::abort();
}

void BM_FileSystemZip(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(readWithFileSystem());
    state.SetBytesProcessed(int64_t(state.iterations() * archive().bytes));
}
void BM_Minizip(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(readWithMinizip());
    state.SetBytesProcessed(int64_t(state.iterations() * archive().bytes));
}
void BM_UnzipTestProcess(benchmark::State& state) {
    for (auto _ : state) runUnzipTest();
    state.SetBytesProcessed(int64_t(state.iterations() * archive().bytes));
}
BENCHMARK(BM_FileSystemZip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Minizip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipTestProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

template <typename F>
double bestMilliseconds(F f) {
    // Starts above any real duration, so the first run always replaces it. The shortest run is
    // kept because other load on the machine can only lengthen a run.
    double best = 1e300;
    for (int i = 0; i < 7; i++) {
        auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    bench::initialize(&argc, argv);
    // Builds the archive here, so that its cost stays out of the first measurement.
    archive();
    if (readWithFileSystem() != archive().bytes || readWithMinizip() != archive().bytes) {
        fprintf(stderr, "readers disagree on the archive's bytes\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    double ours = bestMilliseconds(readWithFileSystem);
    double minizip = bestMilliseconds(readWithMinizip);
    double unzip = bestMilliseconds(runUnzipTest);
    printf("\n%d entries, %.1f MiB: FileSystemZip %.2f ms, minizip %.2f ms, unzip -t %.2f ms (best of 7)\n",
           EntryCount, archive().bytes / 1048576.0, ours, minizip, unzip);
    // A ratio below 1 means FileSystemZip took less time than the anchor.
    printf("ratio FileSystemZip / minizip = %.3f, FileSystemZip / unzip -t = %.3f\n", ours / minizip, ours / unzip);
    bench::printRatioFigure("zip pack read, FileSystemZip / minizip (best of 7)", ours / minizip, 0);
    benchmark::Shutdown();
    return 0;
}
