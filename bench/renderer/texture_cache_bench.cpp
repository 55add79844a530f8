// The texture cache's hot paths, each against its anchor in the same run:
// - hashTMEM version 5 over a 64 x 32 16-bit tile read in one run, the same tile read row by
//   row with odd rows, and a CI8 tile with a sparse palette, against XXH3-64 one-shot over the
//   same 4 KiB.
// - 256 tiles of 64 x 32 RGBA16 decoded by the texture decode pass in one submission on the
//   machine's Vulkan device, against the CPU decoder on the same bytes.
// - loadTextureFromBytes of a 1024 x 1024 PNG (decode, staging, recording) against
//   stbi_load_from_memory alone.
// - One batch of 256 of those tiles queued on the texture cache, copied, decoded and published
//   by its upload thread (queueTMEMUpload to waitForUploads), against the CPU decoder.
// - getTextureReplacement of one of 1024 cached hashes against a mutex lock plus
//   unordered_map::find over the same keys.
// Ratios are printed after the runs.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <random>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "gpu/render_worker.h"
#include "raster_model.h"
#include "ratio_reporter.h"
#include "rhi/vulkan.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_interfaces.h"
#include "shaders/shader_library.h"
#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"
#include "texture_cache/tmem_hash.h"

using namespace rhi;

namespace {

// Random but repeatable texture memory, 4 KiB from a fixed seed, is the common input of the hash,
// tile decode and upload benchmarks, so each measured path and its anchor work from the same
// bytes. The device benchmarks share one lazily made Device, whose submit blocks until the work is
// done, and skip themselves when there is none. The PNG pair shares one encoded picture and the
// lookup pair one key sequence. Inputs are built before the timed loops, and main pairs the
// results by benchmark name.
const std::array<uint8_t, 4096>& tmemBytes() {
    static const auto bytes = [] {
        std::array<uint8_t, 4096> t{};
        std::mt19937 random(41);
        for (uint8_t& b : t) b = uint8_t(random());
        return t;
    }();
    return bytes;
}

void BM_XXH3OneShot(benchmark::State& state) {
    const auto& tmem = tmemBytes();
    for (auto _ : state) benchmark::DoNotOptimize(XXH3_64bits(tmem.data(), tmem.size()));
}
BENCHMARK(BM_XXH3OneShot);

// Sets only the format, texel size and line; the other fields keep their defaults. The line counts
// 8-byte units, so 16 means 128 bytes.
TileDescriptor tile(uint8_t fmt, uint8_t siz, uint16_t line) {
    TileDescriptor t;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    return t;
}

void BM_HashOneRun(benchmark::State& state) {
    const auto& tmem = tmemBytes();
    const TileDescriptor t = tile(0, 2, 16);   // 128-byte rows, line 128: one run of 4 KiB
    for (auto _ : state) benchmark::DoNotOptimize(Prism::hashTMEM(tmem.data(), t, 64, 32, 0, 5));
}
BENCHMARK(BM_HashOneRun);

void BM_HashRows(benchmark::State& state) {
    const auto& tmem = tmemBytes();
    const TileDescriptor t = tile(0, 2, 17);   // line 136 > row 128: row by row, odd rows swapped
    for (auto _ : state) benchmark::DoNotOptimize(Prism::hashTMEM(tmem.data(), t, 64, 32, 0, 5));
}
BENCHMARK(BM_HashRows);

void BM_HashCI8SparsePalette(benchmark::State& state) {
    // Takes a copy, since the shared bytes must stay as they are for the other benchmarks. Only
    // the lower 2 KiB is overwritten with indices; the upper half keeps its random bytes.
    auto tmem = tmemBytes();
    // 37 shares no factor with 24, so the remainders visit all 24 values, and the factor 7 spreads
    // them over 0 to 161. For i = 1, 37 % 24 = 13 gives index 91.
    for (uint32_t i = 0; i < 2048; i++) tmem[i] = uint8_t((i * 37) % 24 * 7);   // 24 entries in use
    const TileDescriptor t = tile(2, 1, 8);   // 64-byte rows, one run of 2 KiB
    for (auto _ : state) benchmark::DoNotOptimize(Prism::hashTMEM(tmem.data(), t, 64, 32, 0x8000, 5));
}
BENCHMARK(BM_HashCI8SparsePalette);

// Members are destroyed in reverse order, so the library, fence, list and queue go before the
// device that made them, and the device before its interface. Keep new device objects below
// device.
struct Device {
    std::unique_ptr<RenderInterface> interface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<Prism::ShaderLibrary> library;
    // Without an interface or a device the later members stay null, so callers must test device
    // before they touch list, queue or library.
    static Device& get() {
        static Device d = [] {
            Device d;
            d.interface = CreateVulkanInterface({});
            if (d.interface) d.device = d.interface->createDevice();
            if (d.device) {
                d.queue = d.device->createCommandQueue(RenderCommandListType::DIRECT);
                d.list = d.queue->createCommandList();
                d.fence = d.device->createCommandFence();
                d.library = std::make_unique<Prism::ShaderLibrary>(false, false);
                d.library->createFixedPipelines(d.interface.get(), d.device.get());
            }
            return d;
        }();
        return d;
    }
    // Expects a list that has been begun. It waits on the fence, so on return the caller may
    // record the same list again and the results are complete.
    void submit() {
        list->end();
        queue->executeCommandLists(list.get(), fence.get());
        queue->waitForCommandFence(fence.get());
    }
};

constexpr uint32_t TileCount = 256, TileW = 64, TileH = 32;

// The single description of a tile for both the shader and the CPU decoder, so the two cannot
// drift apart. Fields not set here, such as tlut and palette, are zero.
Prism::interop::TextureDecodeCB rgba16Tile() {
    Prism::interop::TextureDecodeCB c{};
    c.Resolution = {TileW, TileH};
    c.fmt = 0;
    c.siz = 2;
    c.address = 0;
    c.stride = TileW * 2;
    return c;
}

void BM_DecodeTilesOnDevice(benchmark::State& state) {
    Device& d = Device::get();
    // The pipeline is tested as well as the device, because the library can exist without this
    // entry having been built.
    if (!d.device || !d.library->textureDecode.pipeline) return state.SkipWithError("no Vulkan device");
    auto upload = d.device->createBuffer(RenderBufferDesc::UploadBuffer(4096));
    std::memcpy(upload->map(), tmemBytes().data(), 4096);
    upload->unmap();
    // The pass reads texture memory as a one-dimensional texture of 4096 single bytes.
    auto tmem = d.device->createTexture(RenderTextureDesc::Texture1D(4096, 1, RenderFormat::R8_UINT));
    std::vector<std::unique_ptr<RenderTexture>> images;
    std::vector<std::unique_ptr<Prism::BoxFilterDescriptorSet>> sets;
    // Each tile gets its own image and its own descriptor set, so all 256 dispatches can sit in
    // one submission without a set being rewritten while it is in use.
    for (uint32_t i = 0; i < TileCount; i++) {
        images.push_back(d.device->createTexture(
            RenderTextureDesc::Texture2D(TileW, TileH, 1, RenderFormat::R32G32B32A32_FLOAT, RenderTextureFlag::UNORDERED_ACCESS)));
        sets.push_back(std::make_unique<Prism::BoxFilterDescriptorSet>(d.device.get()));
        sets.back()->descriptorSet->setTexture(sets.back()->gInput, tmem.get(), RenderTextureLayout::SHADER_READ);
        sets.back()->descriptorSet->setTexture(sets.back()->gOutput, images.back().get(), RenderTextureLayout::GENERAL);
    }
    // Uploads the bytes once, outside the timing. The texture has to be in the copy layout for the
    // write and then in the read layout that the descriptor sets name.
    d.list->begin();
    d.list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{tmem.get(), RenderTextureLayout::COPY_DEST});
    d.list->copyTextureRegion(RenderTextureCopyLocation::Subresource(tmem.get()),
                              RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8_UINT, 4096, 1, 1, 4096));
    d.list->barriers(RenderBarrierStage::COMPUTE, RenderTextureBarrier{tmem.get(), RenderTextureLayout::SHADER_READ});
    d.submit();
    const auto constants = rgba16Tile();
    for (auto _ : state) {
        d.list->begin();
        std::vector<RenderTextureBarrier> barriers;
        // The images end each iteration in the read layout, so they must go back to GENERAL before
        // the shader can write to them again.
        for (auto& image : images) barriers.push_back({image.get(), RenderTextureLayout::GENERAL});
        d.list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        d.list->setPipeline(d.library->textureDecode.pipeline.get());
        d.list->setComputePipelineLayout(d.library->textureDecode.layout.get());
        for (uint32_t i = 0; i < TileCount; i++) {
            d.list->setComputeDescriptorSet(sets[i]->descriptorSet.get(), 0);
            d.list->setComputePushConstants(0, &constants);
            // One group per 8 x 8 texels, so 8 x 4 groups here. The division drops any remainder,
            // so tile sizes should stay multiples of 8.
            d.list->dispatch(TileW / 8, TileH / 8, 1);
        }
        // Reuses the same barrier list with only the target layout changed, so the pass is timed
        // up to the point where its images can be sampled.
        for (auto& b : barriers) b.layout = RenderTextureLayout::SHADER_READ;
        d.list->barriers(RenderBarrierStage::GRAPHICS_AND_COMPUTE, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
        d.submit();
    }
}
// Real time is needed because the thread spends much of an iteration waiting on the fence, which
// CPU time would not count.
BENCHMARK(BM_DecodeTilesOnDevice)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DecodeTilesOnCPU(benchmark::State& state) {
    const auto& tmem = tmemBytes();
    const auto c = rgba16Tile();
    // Four floats per texel for all 256 tiles, 8 MiB in all, which matches the 32-bit float images
    // of the device run.
    std::vector<float> out(size_t(TileCount) * TileW * TileH * 4);
    for (auto _ : state) {
        float* o = out.data();
        for (uint32_t t = 0; t < TileCount; t++) {
            for (uint32_t y = 0; y < TileH; y++) {
                for (uint32_t x = 0; x < TileW; x++) {
                    // Every tile decodes the same bytes, as on the device. The 0..255 channels are
                    // scaled to 0..1, so 255 is stored as 1.0.
                    const auto texel = rastermodel::decodeTMEMTexel(tmem.data(), c.fmt, c.siz, c.address, c.stride, c.tlut, c.palette, x, y);
                    for (int k = 0; k < 4; k++) *o++ = float(texel[k]) / 255.0f;
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecodeTilesOnCPU)->UseRealTime()->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& bigPNG() {
    static const auto file = [] {
        std::vector<uint8_t> rgba(1024 * 1024 * 4);
        std::mt19937 random(105);
        // i / 4 % 1024 is the column and i / 4096 the row, so the picture is their XOR with three
        // bits of noise on top: smooth enough to compress, but not trivially. Byte 4100 is column
        // 1, row 1, which leaves only the noise, 0 to 7.
        for (size_t i = 0; i < rgba.size(); i++) rgba[i] = uint8_t((i / 4 % 1024) ^ (i / 4096) ^ (random() & 7));
        std::vector<uint8_t> out;
        stbi_write_png_to_func(
            [](void* context, void* data, int size) {
                // Appends rather than assigns, so the file comes out whole even if the encoder
                // delivers it in several pieces.
                auto* v = static_cast<std::vector<uint8_t>*>(context);
                v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            },
            &out, 1024, 1024, 4, rgba.data(), 1024 * 4);
        return out;
    }();
    return file;
}

void BM_StbLoadPNG(benchmark::State& state) {
    const auto& file = bigPNG();
    for (auto _ : state) {
        int w, h, n;
        // Asks for four channels whatever the file holds. Freeing the pixels is part of the timed
        // work.
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}
BENCHMARK(BM_StbLoadPNG)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadTextureFromPNG(benchmark::State& state) {
    Device& d = Device::get();
    if (!d.device) return state.SkipWithError("no Vulkan device");
    const auto& file = bigPNG();
    // Lives outside the loop and is handed to each call, so whatever buffer the loader leaves in
    // it is still there when the next iteration starts.
    std::unique_ptr<RenderBuffer> staging;
    for (auto _ : state) {
        d.list->begin();
        std::unique_ptr<Prism::Texture> texture(
            Prism::TextureCache::loadTextureFromBytes(d.device.get(), d.list.get(), file.data(), file.size(), staging));
        d.list->end();   // recorded only: the copy's GPU time is not the path's
        benchmark::DoNotOptimize(texture.get());
    }
}
BENCHMARK(BM_LoadTextureFromPNG)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UploadBatchThroughCache(benchmark::State& state) {
    Device& d = Device::get();
    if (!d.device || !d.library->textureDecode.pipeline) return state.SkipWithError("no Vulkan device");
    // The workers are declared before the cache, which holds pointers to them, so the cache is
    // destroyed first.
    auto direct = Prism::makeRenderWorker(d.device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    auto copy = Prism::makeRenderWorker(d.device.get(), "Texture Copy", RenderCommandListType::COPY);
    Prism::TextureCache cache(direct.get(), copy.get(), 1, d.library.get());
    TileDescriptor t = tile(0, 2, TileW * 2 / 8);
    // The hash keeps counting across batches, so no tile repeats an earlier key and each upload is
    // new work for the cache.
    uint64_t frame = 1, hash = 1;
    for (auto _ : state) {
        for (uint32_t i = 0; i < TileCount; i++) {
            cache.queueTMEMUpload(hash++, frame, tmemBytes().data(), 4096, TileW, TileH, 0, t, true);
        }
        cache.waitForUploads();
        state.PauseTiming();
        // The batch leaves the map (and its textures the device) before the next one.
        frame += 1000;
        std::vector<uint64_t> evicted;
        cache.evict(frame, evicted);
        cache.incrementLock();
        cache.decrementLock();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UploadBatchThroughCache)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr uint32_t CachedHashes = 1024;

// The multiplier is odd, so different values of i give different 64-bit keys, spread over the
// whole range. Adding 1 keeps the key for i = 0 from being zero.
uint64_t cachedHash(uint32_t i) { return 0x9E3779B97F4A7C15ull * (i + 1); }

void BM_GetTextureReplacement(benchmark::State& state) {
    // Only the map is exercised here, so the cache gets no workers, no upload threads and no
    // shader library.
    Prism::TextureCache cache(nullptr, nullptr, 0, nullptr);
    {
        // The map is filled directly, so its mutex must be held. The block ends the lock before
        // the timed loop, where it would otherwise still be held during the lookups.
        std::lock_guard lock(cache.textureMapMutex);
        for (uint32_t i = 0; i < CachedHashes; i++) {
            auto* texture = new Prism::Texture();
            texture->width = 32;
            texture->height = 32;
            cache.textureMap.add(cachedHash(i), 1, texture);
        }
    }
    uint32_t i = 0;
    Prism::TextureLookup lookup;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.getTextureReplacement(cachedHash(i), 2, lookup));
        benchmark::DoNotOptimize(lookup);
        // Steps through all 1024 keys in turn, so every lookup is a hit and no single entry stays
        // hot. The anchor walks the keys in the same order.
        i = (i + 1) % CachedHashes;
    }
}
BENCHMARK(BM_GetTextureReplacement);

void BM_MutexAndMapFind(benchmark::State& state) {
    std::mutex mutex;
    std::unordered_map<uint64_t, uint32_t> map;
    for (uint32_t i = 0; i < CachedHashes; i++) map[cachedHash(i)] = i;
    uint32_t i = 0;
    for (auto _ : state) {
        {
            // The inner block releases the mutex on each pass, so the anchor pays for a lock and
            // an unlock per lookup.
            std::lock_guard lock(mutex);
            auto it = map.find(cachedHash(i));
            benchmark::DoNotOptimize(it);
        }
        i = (i + 1) % CachedHashes;
    }
}
BENCHMARK(BM_MutexAndMapFind);

}  // namespace

int main(int argc, char** argv) {
    // The names must match the benchmark functions. Two anchors serve several rows: the hash rows
    // share the 4 KiB XXH3 run, although the CI8 tile has only 2 KiB of texels, and the device and
    // cache rows share the CPU decoder.
    return bench::run_with_ratios(argc, argv,
                                  {{"hashTMEM one run / XXH3 4 KiB", "BM_HashOneRun", "BM_XXH3OneShot"},
                                   {"hashTMEM rows with odd rows / XXH3 4 KiB", "BM_HashRows", "BM_XXH3OneShot"},
                                   {"hashTMEM CI8 sparse palette / XXH3 4 KiB", "BM_HashCI8SparsePalette", "BM_XXH3OneShot"},
                                   {"256 tiles decoded on the device / CPU", "BM_DecodeTilesOnDevice", "BM_DecodeTilesOnCPU"},
                                   {"loadTextureFromBytes PNG / stb alone", "BM_LoadTextureFromPNG", "BM_StbLoadPNG"},
                                   {"256 uploads through the cache / CPU decode", "BM_UploadBatchThroughCache", "BM_DecodeTilesOnCPU"},
                                   {"getTextureReplacement / mutex + map find", "BM_GetTextureReplacement", "BM_MutexAndMapFind"}});
}
