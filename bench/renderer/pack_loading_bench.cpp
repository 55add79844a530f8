// Loading a zip pack of 500 preloaded PNG pictures with the texture cache and 4 stream
// threads on the machine's Vulkan device (loadReplacementPack: open, database, preloads read,
// decoded and copied), against stb_image decoding the same 500 files one after the other on
// one thread. Prints the ratio after the runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "gpu/render_worker.h"
#include "ratio_reporter.h"
#include "rhi/vulkan.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture_cache.h"

namespace fs = std::filesystem;
using namespace rhi;

namespace {

// Builds a pack on disk once, then times two ways of getting its pictures decoded. Pack writes the
// PNG files, the database and the archive, and also keeps the encoded bytes in memory, so the stb
// loop decodes without reading files while the cache starts from the zip. One iteration handles
// the full set of 500 pictures on both sides, which makes the two times directly comparable. Pack
// and Device are statics made on first use, before the timed loops begin.
constexpr int PictureCount = 500;
constexpr int PictureSide = 128;

// The pack: 500 pictures of 128 x 128 (smooth gradients with noise, as hand-painted textures
// compress), listed as preloads in prism.json, stored in one zip archive.
struct Pack {
    fs::path folder;
    fs::path archive;
    std::vector<std::vector<uint8_t>> pngs;
    Pack() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string that ends
        // in them.
        std::string pattern = (fs::temp_directory_path() / "morva-pack-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        const fs::path root = folder / "pack";
        fs::create_directories(root / "textures");
        // The fixed seed gives the same pictures in each run.
        std::mt19937 random(107);
        std::string database = R"({"configuration": {"hashVersion": 5}, "textures": [)";
        std::vector<uint8_t> rgba(PictureSide * PictureSide * 4);
        for (int i = 0; i < PictureCount; i++) {
            for (int y = 0; y < PictureSide; y++) {
                for (int x = 0; x < PictureSide; x++) {
                    uint8_t* p = &rgba[(y * PictureSide + x) * 4];
                    // The channels wrap modulo 256 on purpose. For green, y = 127 with noise 7
                    // gives 254 + 7 = 261, stored as 5. Red and blue repeat for pictures 256
                    // apart, but the noise in green continues and keeps those apart.
                    p[0] = uint8_t(x * 2 + i);
                    p[1] = uint8_t(y * 2 + (random() & 7));
                    p[2] = uint8_t((x ^ y) + i * 3);
                    p[3] = 255;
                }
            }
            std::vector<uint8_t> png;
            stbi_write_png_to_func(
                [](void* context, void* data, int size) {
                    auto* out = static_cast<std::vector<uint8_t>*>(context);
                    // Appending works whether the encoder hands over its output in one call or in
                    // several.
                    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
                },
                &png, PictureSide, PictureSide, 4, rgba.data(), PictureSide * 4);
            const std::string name = "textures/t" + std::to_string(i);
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before zip reads it. The bytes are moved into pngs only afterwards.
            std::ofstream(root / (name + ".png"), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
            pngs.push_back(std::move(png));
            char hash[17];
            // Sixteen hex digits and the terminator fill the 17 bytes exactly. Picture 10 gets
            // 000000000000100a, and no two pictures share a hash.
            std::snprintf(hash, sizeof(hash), "%016llx", 0x1000ull + unsigned(i));
            database += std::string(i ? "," : "") + R"({"path": ")" + name + R"(", "hashes": {"prism": ")" + hash +
                        R"("}, "operation": "preload"})";
        }
        database += "]}";
        std::ofstream(root / "prism.json") << database;
        archive = folder / "pack.zip";
        // The archive lies beside the packed folder, so it does not include itself. -0 stores the
        // files without compressing them, as PNG data is already compressed. The cd happens in the
        // child shell and leaves this process's directory alone, and it makes the names in the
        // archive relative to the pack's root.
        const std::string command = "cd '" + root.string() + "' && zip -q -0 -r ../pack.zip .";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "zip failed\n");
            std::exit(1);
        }
    }
    // The pack is a static, so the folder is removed at normal program exit, after the benchmarks
    // have run.
    ~Pack() { fs::remove_all(folder); }
};

Pack& pack() {
    static Pack instance;
    return instance;
}

// Members are destroyed in reverse order: the library first, then the device it was built on, then
// the interface.
struct Device {
    std::unique_ptr<RenderInterface> interface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<Prism::ShaderLibrary> library;
    static Device& get() {
        // A failed step leaves the later members null, and the benchmark tests device before going
        // on.
        static Device d = [] {
            Device d;
            d.interface = CreateVulkanInterface({});
            if (d.interface) d.device = d.interface->createDevice();
            if (d.device) {
                d.library = std::make_unique<Prism::ShaderLibrary>(false, false);
                d.library->createFixedPipelines(d.interface.get(), d.device.get());
            }
            return d;
        }();
        return d;
    }
};

void BM_StbDecodeOneThread(benchmark::State& state) {
    const Pack& p = pack();
    for (auto _ : state) {
        for (const auto& png : p.pngs) {
            int w = 0, h = 0, n = 0;
            // Asking for 4 channels gives RGBA output whatever the file holds. The buffer is freed
            // inside the loop, so allocation counts in the time.
            stbi_uc* pixels = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &n, 4);
            benchmark::DoNotOptimize(pixels);
            stbi_image_free(pixels);
        }
    }
}
BENCHMARK(BM_StbDecodeOneThread)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadZipPackWithPreloads(benchmark::State& state) {
    Device& d = Device::get();
    if (!d.device) return state.SkipWithError("no Vulkan device");
    const Pack& p = pack();
    // The workers are declared before the cache, so the cache, which uses them, is destroyed
    // first.
    auto direct = Prism::makeRenderWorker(d.device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    auto copy = Prism::makeRenderWorker(d.device.get(), "Texture Copy", RenderCommandListType::COPY);
    Prism::TextureCache cache(direct.get(), copy.get(), 4, d.library.get());
    // The limit is 1 GiB. The decoded pictures take 500 x 128 x 128 x 4 = 32,768,000 bytes, far
    // below it.
    cache.setTexturePoolLimit(1ull << 30);
    for (auto _ : state) {
        if (!cache.loadReplacementPack({p.archive, ""})) return state.SkipWithError("the pack did not load");
        // Dropping the loaded pack is not timed, but it has to happen before the next iteration so
        // that the load starts from the beginning again.
        state.PauseTiming();
        cache.clearReplacements();
        cache.incrementLock();
        cache.decrementLock();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadZipPackWithPreloads)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"500 preloads, 4 stream threads / stb 1 thread", "BM_LoadZipPackWithPreloads", "BM_StbDecodeOneThread"}});
}
