// Reading one save picture back: a 1280x720 JPEG of quality 95 read from its file and decoded
// with stb_image, as a save list showing a save does once per run (with the pictures mutex
// held), against TurboJPEG's tjDecompress2 reading and decoding the same file in the same run.
// Both must stay well under one 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>
#include <turbojpeg.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kit.h"
#include "platform/files.h"
#include "ratio_reporter.h"
#include "saves/saves.h"

namespace {

constexpr uint32_t kW = 1280, kH = 720;
constexpr morva::SavePictureId kId = 0x0123456789abcdefull;

void append_out(void* ctx, void* data, int size) {
    auto* out = static_cast<std::string*>(ctx);
    out->append(static_cast<const char*>(data), std::size_t(size));
}

// A picture with the detail of a game frame: smooth shading with fine noise over it.
struct PictureFile {
    kit::TempDir dir;
    std::filesystem::path path;
    PictureFile() {
        std::vector<uint8_t> rgba(std::size_t(kW) * kH * 4);
        std::mt19937 rng(104);
        for (uint32_t y = 0; y < kH; y++)
            for (uint32_t x = 0; x < kW; x++) {
                uint8_t* p = &rgba[(std::size_t(y) * kW + x) * 4];
                const uint32_t noise = rng() % 24;
                p[0] = uint8_t(x * 200 / kW + noise);
                p[1] = uint8_t(y * 200 / kH + noise);
                p[2] = uint8_t(((x / 40 + y / 40) % 2) * 120 + noise);
                p[3] = 255;
            }
        std::string jpeg;
        stbi_write_jpg_to_func(append_out, &jpeg, int(kW), int(kH), 4, rgba.data(), 95);
        char name[24];
        std::snprintf(name, sizeof name, "%016" PRIx64 ".jpg", kId);
        path = dir / "save-pictures" / name;
        std::filesystem::create_directories(path.parent_path());
        kit::write_file(path, jpeg);
        morva_pictures_set_path(path.parent_path());
    }
};

void BM_SavePictureRead(benchmark::State& state) {
    PictureFile file;
    for (auto _ : state) {
        morva::reset_save_pictures();
        const auto picture = morva::lookup_save_picture(kId);
        if (!picture || picture->width != kW) {
            state.SkipWithError("the picture was not read");
            break;
        }
        benchmark::DoNotOptimize(picture->rgba.data());
    }
    morva::reset_save_pictures();
    morva_pictures_set_path({});
}
BENCHMARK(BM_SavePictureRead)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TurboJpegRead(benchmark::State& state) {
    PictureFile file;
    tjhandle tj = tjInitDecompress();
    std::vector<uint8_t> rgba(std::size_t(kW) * kH * 4);
    for (auto _ : state) {
        std::string bytes;
        if (!platform::read_regular_file(file.path, bytes).empty() ||
            tjDecompress2(tj, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()),
                          rgba.data(), int(kW), 0, int(kH), TJPF_RGBA, 0) != 0) {
            state.SkipWithError("TurboJPEG could not read the picture");
            break;
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    tjDestroy(tj);
    morva_pictures_set_path({});
}
BENCHMARK(BM_TurboJpegRead)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"save picture read / TurboJPEG", "BM_SavePictureRead", "BM_TurboJpegRead"}});
}
