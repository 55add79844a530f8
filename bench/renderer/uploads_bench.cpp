// Uploads on the machine's Vulkan device, each against its anchor in the same run:
// - 16 MiB through a BufferUploader (its thread copies into the upload buffer; the copy into
//   the GPU buffer is recorded, submitted and waited for) against the raw path: map, memcpy,
//   the same buffer copy.
// - A 320 x 240 16-bit picture through Framebuffer::uploadRAMImage (console bytes out of the
//   memory image, the transfer's upload and its conversion into a framebuffer texture) against
//   memcpy out of the memory image plus the raw upload of the same bytes.
// On a software device the GPU work of the picture upload (the conversion pass over every
// texel) runs on the processor and outweighs everything else, so the pair is also measured
// without submitting: what the path itself costs the calling thread (console bytes out of the
// memory image and into the upload buffer, and the recording) against memcpy, the upload
// buffer's fill and the recording of the copy.
// Ratios are printed after the runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framebuffers/framebuffer.h"
#include "framebuffers/framebuffer_texture_pool.h"
#include "gpu/buffer_uploader.h"
#include "gpu/render_worker.h"
#include "ratio_reporter.h"
#include "rhi/vulkan.h"
#include "shaders/shader_library.h"

using namespace rhi;

namespace {

struct Context {
    std::unique_ptr<RenderInterface> interface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<Prism::RenderWorker> worker;
    std::unique_ptr<Prism::ShaderLibrary> library;
    static Context& get() {
        static Context c = [] {
            Context c;
            c.interface = CreateVulkanInterface({});
            if (c.interface) c.device = c.interface->createDevice();
            if (c.device) {
                c.worker = std::make_unique<Prism::RenderWorker>(c.device.get(), "Bench", RenderCommandListType::DIRECT);
                c.library = std::make_unique<Prism::ShaderLibrary>(false, true);
                c.library->setupCommonShaders(c.interface.get(), c.device.get());
                c.library->createPipelines(c.interface.get(), c.device.get(), RenderMultisampling{});
            }
            return c;
        }();
        return c;
    }
};

// Ends the list and, when `submit`, runs it and waits for it.
void finish(Prism::RenderWorker& worker, bool submit = true) {
    worker.commandList->end();
    if (!submit) return;
    worker.execute();
    worker.wait();
}

// The raw path: map the upload buffer, copy the bytes, record the copy into the GPU buffer
// between the same barriers the uploader records, submit and wait (or only record).
void rawUpload(Prism::RenderWorker& worker, RenderBuffer& upload, RenderBuffer& gpu, const void* data, uint64_t size,
               bool submit = true) {
    std::memcpy(upload.map(), data, size);
    const RenderRange written{0, size};
    upload.unmap(0, &written);
    worker.commandList->begin();
    worker.commandList->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{&gpu, RenderBufferAccess::WRITE});
    worker.commandList->copyBufferRegion(&gpu, 0, &upload, 0, size);
    worker.commandList->barriers(RenderBarrierStage::ALL, RenderBufferBarrier{&gpu, RenderBufferAccess::READ});
    finish(worker, submit);
}

constexpr uint64_t kBufferBytes = 16ull << 20;

void BM_BufferUploader(benchmark::State& state) {
    Context& c = Context::get();
    if (!c.device) return state.SkipWithError("no Vulkan device");
    std::vector<uint32_t> data(kBufferBytes / 4, 0x12345678);
    Prism::BufferUploader uploader(c.device.get());
    Prism::UploadTarget target;
    const std::vector<Prism::BufferUpload> list = {{data.data(), 0, data.size(), 4, 0, {}, &target}};
    uploader.submit(c.worker.get(), list);  // sizes the buffers once
    uploader.waitForUploads();
    for (auto _ : state) {
        uploader.submit(c.worker.get(), list);
        uploader.waitForUploads();
        c.worker->commandList->begin();
        uploader.commandListBeforeBarriers(c.worker.get());
        uploader.commandListCopyCommands(c.worker.get());
        uploader.commandListAfterBarriers(c.worker.get());
        finish(*c.worker);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferBytes));
}

void BM_RawBufferUpload(benchmark::State& state) {
    Context& c = Context::get();
    if (!c.device) return state.SkipWithError("no Vulkan device");
    std::vector<uint32_t> data(kBufferBytes / 4, 0x12345678);
    const uint64_t capacity = Prism::BufferUploader::capacityFor(kBufferBytes);
    auto upload = c.device->createBuffer(RenderBufferDesc::UploadBuffer(capacity));
    auto gpu = c.device->createBuffer(RenderBufferDesc::DefaultBuffer(capacity));
    for (auto _ : state) rawUpload(*c.worker, *upload, *gpu, data.data(), kBufferBytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferBytes));
}

constexpr uint32_t kWidth = 320, kHeight = 240, kAddress = 0x100000, kPictureBytes = kWidth * kHeight * 2;

std::vector<uint8_t> memoryImage() {
    std::vector<uint8_t> memory(kAddress + kPictureBytes + 0x1000);
    for (size_t i = 0; i < memory.size(); i++) memory[i] = uint8_t(i * 13);
    return memory;
}

// A 16-bit framebuffer over the memory image and a pool texture to upload it into.
struct Picture {
    explicit Picture(Context& c) : memory(memoryImage()), texture(pool.acquire(c.worker.get(), false, kWidth, kHeight, false)) {
        framebuffer.addressStart = kAddress;
        framebuffer.width = kWidth;
        framebuffer.height = kHeight;
        framebuffer.siz = 2;
    }
    // Records the upload of every row; the transfer is dropped so the next one starts afresh.
    void upload(Context& c) {
        const Prism::MemorySpan span{memory.data(), 0, uint32_t(memory.size())};
        benchmark::DoNotOptimize(framebuffer.uploadRAMImage(c.worker.get(), *texture, span, 0, kHeight, 0, true, *c.library));
        framebuffer.transfer.reset();
    }
    std::vector<uint8_t> memory;
    Prism::Framebuffer framebuffer;
    Prism::FramebufferTexturePool pool;
    Prism::FramebufferTexture* texture;
};

// The picture through the framebuffer's transfer; `submit`: the GPU work is done and waited
// for, otherwise the list is only recorded.
void uploadRAMImage(benchmark::State& state, bool submit) {
    Context& c = Context::get();
    if (!c.device) return state.SkipWithError("no Vulkan device");
    Picture picture(c);
    for (auto _ : state) {
        c.worker->commandList->begin();
        picture.upload(c);
        finish(*c.worker, submit);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPictureBytes);
}

// The anchor: memcpy out of the memory image, then the raw upload of those bytes.
void memcpyAndRawUpload(benchmark::State& state, bool submit) {
    Context& c = Context::get();
    if (!c.device) return state.SkipWithError("no Vulkan device");
    const std::vector<uint8_t> memory = memoryImage();
    std::vector<uint8_t> staging(kPictureBytes);
    auto upload = c.device->createBuffer(RenderBufferDesc::UploadBuffer(kPictureBytes));
    auto gpu = c.device->createBuffer(RenderBufferDesc::DefaultBuffer(kPictureBytes));
    for (auto _ : state) {
        std::memcpy(staging.data(), memory.data() + kAddress, kPictureBytes);
        benchmark::DoNotOptimize(staging.data());
        rawUpload(*c.worker, *upload, *gpu, staging.data(), kPictureBytes, submit);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPictureBytes);
}

void BM_UploadRAMImage(benchmark::State& state) { uploadRAMImage(state, true); }
void BM_MemcpyAndRawUpload(benchmark::State& state) { memcpyAndRawUpload(state, true); }
// Recording only: the list is begun and ended but never submitted.
void BM_UploadRAMImageRecording(benchmark::State& state) { uploadRAMImage(state, false); }
void BM_MemcpyAndRawUploadRecording(benchmark::State& state) { memcpyAndRawUpload(state, false); }

}  // namespace

BENCHMARK(BM_BufferUploader)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawBufferUpload)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UploadRAMImage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemcpyAndRawUpload)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_UploadRAMImageRecording)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemcpyAndRawUploadRecording)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"16 MiB: BufferUploader / raw upload", "BM_BufferUploader", "BM_RawBufferUpload"},
                                   {"320x240 picture: uploadRAMImage / memcpy + raw upload", "BM_UploadRAMImage",
                                    "BM_MemcpyAndRawUpload"},
                                   {"320x240 picture, recording only: uploadRAMImage / memcpy + raw upload", "BM_UploadRAMImageRecording",
                                    "BM_MemcpyAndRawUploadRecording"}});
}
