// Scanning a mods folder of 200 .nrm archives (a manifest with two options, a symbol file, a
// thumbnail) into the mod context, against a plain minizip loop that lists the same folder,
// opens each archive and reads its mod.json.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mod_builder.h"
#include "recomp/games.h"
#include "recomp/mods.h"

namespace {
namespace fs = std::filesystem;

constexpr int kMods = 200;

// The folder of archives, made once for both measurements and removed with everything in it
// when the program ends: the static owns the folder, so the clean-up runs while its path is
// still there.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "morva-mod-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mod scan benchmark: mkdtemp");
            std::exit(1);
        }
        path = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

struct ModsFolder {
    TempFolder temp;  // removed too when making the archives throws
    const fs::path& root = temp.path;
    ModsFolder() {
        kit::Bytes symbols(4096);
        for (std::size_t i = 0; i < symbols.size(); i++) symbols[i] = static_cast<uint8_t>(i * 31 + (i >> 7));
        for (int i = 0; i < kMods; i++) {
            const std::string id = "mod" + std::to_string(i);
            kit::ModBuilder(id)
                .set("description", "\"A mod for the benchmark, with a description of some length.\"")
                .set("config_schema", R"({"options": [
                    {"id": "level", "name": "Level", "type": "Enum", "options": ["Low", "Medium", "High"], "default": "Medium"},
                    {"id": "speed", "name": "Speed", "type": "Number", "min": 0, "max": 4, "step": 0.5, "precision": 1, "default": 1}]})")
                .file("mod_syms.bin", symbols)
                .file("thumb.png", kit::Bytes(512, 0x5A))
                .write_archive(root / "mods", id + ".nrm");
        }
        fs::create_directories(root / "mod_config");
    }
};

const fs::path& mods_folder() {
    static const ModsFolder folder;
    static const fs::path mods = folder.root / "mods";
    return mods;
}

// The scan prints a line per mod: sent nowhere while measuring.
struct QuietStdout {
    QuietStdout() : saved(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    int saved;
};

void BM_ScanModFolder(benchmark::State& state) {
    const fs::path& folder = mods_folder();
    recomp::set_config_folder(folder.parent_path());
    recomp::mods::ModContext context;
    context.register_mod_game_id("morva");
    QuietStdout quiet;
    for (auto _ : state) {
        const auto errors = context.scan_mod_folder(folder);
        if (!errors.empty() || context.num_opened_mods() != kMods) state.SkipWithError("the scan failed");
        benchmark::DoNotOptimize(context.num_opened_mods());
    }
    state.SetItemsProcessed(state.iterations() * kMods);
}
BENCHMARK(BM_ScanModFolder)->Unit(benchmark::kMillisecond);

void BM_MinizipReadManifests(benchmark::State& state) {
    const fs::path& folder = mods_folder();
    std::vector<char> buffer;
    for (auto _ : state) {
        std::size_t read = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            unzFile zip = unzOpen64(entry.path().c_str());
            if (!zip) continue;
            unz_file_info64 info{};
            if (unzLocateFile(zip, "mod.json", 1) == UNZ_OK &&
                unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
                unzOpenCurrentFile(zip) == UNZ_OK) {
                buffer.resize(info.uncompressed_size);
                if (unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size())) ==
                    static_cast<int>(buffer.size()))
                    read++;
                unzCloseCurrentFile(zip);
            }
            unzClose(zip);
        }
        if (read != kMods) state.SkipWithError("minizip read fewer manifests");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kMods);
}
BENCHMARK(BM_MinizipReadManifests)->Unit(benchmark::kMillisecond);

}  // namespace
