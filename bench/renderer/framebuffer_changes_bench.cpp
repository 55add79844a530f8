// Framebuffer change detection as the frame start runs it: hashing every framebuffer's bytes
// and keeping a copy of them (three 320 x 240 16-bit images and one 640 x 480 32-bit one),
// against the anchor in the same run: XXH3-64 and memcpy over the same bytes.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstring>
#include <vector>

#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/ram_image_cache.h"
#include "ratio_reporter.h"

namespace {

using namespace Prism;

// siz sets the pixel size: a row takes (width << siz) >> 1 bytes, so 320 pixels at siz 2 take 640
// bytes and 640 pixels at siz 3 take 2,560.
struct Image {
    uint32_t address, siz, width, height;
};
// The ranges do not overlap, and the last ends at 0x32C000, inside the 0x400000 bytes of memory().
constexpr Image kImages[] = {
    {0x100000, 2, 320, 240}, {0x140000, 2, 320, 240}, {0x180000, 2, 320, 240}, {0x200000, 3, 640, 480}};

std::vector<uint8_t>& memory() {
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(0x400000);
        // The multiplication comes before the shift, and the cast keeps the low byte, giving
        // varied contents instead of a constant fill.
        for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i * 2654435761u >> 13);
        return b;
    }();
    return bytes;
}

void BM_ManagerChangeDetection(benchmark::State& state) {
    FramebufferManager manager;
    for (const Image& i : kImages) {
        Framebuffer* f = manager.getOrCreate(i.address, uint8_t(i.siz), i.width, i.height);
        // Covers the full image, so that the hashed bytes equal those of the anchor.
        f->ramHashBytes = f->imageRowBytes(i.width) * i.height;
    }
    const MemorySpan span{memory().data(), 0, uint32_t(memory().size())};
    RAMImageCache cache;
    std::vector<Framebuffer*> changed;
    for (auto _ : state) {
        // The cache is emptied on each pass, while memory itself stays unchanged throughout the
        // run.
        cache.reset();
        manager.findChangedFramebuffers(span, changed, true);
        manager.storeRAMImages(cache, span, 1);
        benchmark::DoNotOptimize(cache.data.data());
        benchmark::DoNotOptimize(changed.data());
    }
}
BENCHMARK(BM_ManagerChangeDetection);

void BM_AnchorXXH3AndMemcpy(benchmark::State& state) {
    std::vector<uint8_t> copy(0x400000);
    uint64_t hashes[4];
    for (auto _ : state) {
        size_t offset = 0;
        // The bound, the size of hashes and the length of kImages have to agree.
        for (int n = 0; n < 4; n++) {
            const Image& i = kImages[n];
            const size_t bytes = ((size_t{i.width} << i.siz) >> 1) * i.height;
            hashes[n] = XXH3_64bits(memory().data() + i.address, bytes);
            std::memcpy(copy.data() + offset, memory().data() + i.address, bytes);
            // Packs the copies back to back, at 0, 153,600, 307,200 and 460,800.
            offset += bytes;
        }
        benchmark::DoNotOptimize(hashes);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_AnchorXXH3AndMemcpy);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"change detection / XXH3 + memcpy", "BM_ManagerChangeDetection", "BM_AnchorXXH3AndMemcpy"}});
}
