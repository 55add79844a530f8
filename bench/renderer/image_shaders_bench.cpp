// The shader library's image passes on the machine's Vulkan device against outside anchors in
// the same run, ratios printed after the runs:
//   - boxFilter halving a 2560 x 1920 RGBA8 image (recorded, submitted, waited for) against
//     stb_image_resize's box filter halving the same image on the processor;
//   - the video-interface pass drawing a 1440 x 1080 picture into a 1920 x 1080 target
//     against the render interface's plain copyTexture of a 1920 x 1080 image.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>
#include "gpu_context.h"
#include "ratio_reporter.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_interfaces.h"
#include "shaders/shader_library.h"
#include "vi/video_interface_pass.h"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

using namespace rhi;

namespace {

// Measures two GPU image passes and, for each, a reference job with the same output size. The
// benchmarks share one Context, made on first use, which holds the device, one command list, the
// shader library and the noise picture for the box filter. The three device benchmarks upload
// their input once, then each iteration records barriers and one dispatch, draw or copy, submits
// it and waits, so the time covers recording, submission and execution. The stb benchmark needs
// only the picture, so it runs without a device. main pairs the results by benchmark name and then
// releases the library while the device still exists.
constexpr uint32_t kBoxW = 2560, kBoxH = 1920;
constexpr uint32_t kOutW = 1920, kOutH = 1080;

// Fills an RGBA8 picture with repeatable noise: the seed is fixed, so two calls with the same size
// give the same bytes. Alpha is noise too.
std::vector<uint8_t> picture(uint32_t w, uint32_t h) {
    std::vector<uint8_t> bytes(size_t(w) * h * 4);
    uint32_t s = 12345;
    // The 32-bit product wraps by design, and the top byte is taken because the low bits of such a
    // generator repeat after short periods. The first step leaves s = 87628868, whose top byte is
    // 5.
    for (uint8_t& b : bytes) b = uint8_t((s = s * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// The library is a member of the derived struct, so it is destroyed before the members of the
// base.
struct Context : bench::GpuContext {
    std::unique_ptr<Prism::ShaderLibrary> library;
    // 2560 x 1920 x 4 = 19,660,800 bytes, made even when no device opens, because the processor
    // benchmark reads it as well.
    std::vector<uint8_t> boxInput = picture(kBoxW, kBoxH);

    // The static is built once, by the first benchmark that asks, and later calls return the same
    // object. When open fails the context still comes back, with a null library, so callers test
    // device before they use the GPU members.
    static Context& get() {
        static Context c = [] {
            Context c;
            if (!c.open()) return c;
            c.library = std::make_unique<Prism::ShaderLibrary>(false, false);
            c.library->createFixedPipelines(c.interface.get(), c.device.get());
            return c;
        }();
        return c;
    }
    // Makes a texture and fills it through a temporary upload buffer. bytes must hold w x h texels
    // of the given format in tightly packed rows, since the row width passed to the footprint is w
    // itself. The texture is left in the COPY_DEST layout, so users need a barrier before they
    // read it.
    std::unique_ptr<RenderTexture> upload(const std::vector<uint8_t>& bytes, uint32_t w, uint32_t h, RenderFormat format, uint32_t flags) {
        auto texture = device->createTexture(RenderTextureDesc::Texture2D(w, h, 1, format, flags));
        auto staging = device->createBuffer(RenderBufferDesc::UploadBuffer(bytes.size()));
        std::memcpy(staging->map(), bytes.data(), bytes.size());
        staging->unmap();
        list->begin();
        list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{texture.get(), RenderTextureLayout::COPY_DEST});
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                RenderTextureCopyLocation::PlacedFootprint(staging.get(), format, w, h, 1, w));
        // The wait is needed before returning: staging is freed at the end of this function, and
        // the copy must have finished reading it by then.
        submitAndWait();
        return texture;
    }
};

void BM_BoxFilterHalvingOnDevice(benchmark::State& state) {
    Context& c = Context::get();
    if (!c.device) return state.SkipWithError("no Vulkan device");
    auto input = c.upload(c.boxInput, kBoxW, kBoxH, RenderFormat::R8G8B8A8_UNORM, 0);
    // Half the input in both directions, 1280 x 960, with unordered access because the compute
    // shader writes to it.
    auto output = c.device->createTexture(
        RenderTextureDesc::Texture2D(kBoxW / 2, kBoxH / 2, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::UNORDERED_ACCESS));
    // The set is filled once before the loop, as the same two textures are bound in every
    // iteration. The layouts named here must match those the barriers below establish.
    Prism::BoxFilterDescriptorSet set(c.device.get());
    set.descriptorSet->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
    set.descriptorSet->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
    const Prism::interop::BoxFilterCB cb{{int32_t(kBoxW), int32_t(kBoxH)}, {2, 2}, {0, 0}};
    const Prism::PipelineEntry& entry = c.library->boxFilter;
    for (auto _ : state) {
        c.list->begin();
        // In the first iteration this moves the input out of COPY_DEST, where upload left it;
        // later iterations find it in SHADER_READ already.
        c.list->barriers(RenderBarrierStage::COMPUTE, RenderTextureBarrier{input.get(), RenderTextureLayout::SHADER_READ});
        c.list->barriers(RenderBarrierStage::COMPUTE, RenderTextureBarrier{output.get(), RenderTextureLayout::GENERAL});
        c.list->setPipeline(entry.pipeline.get());
        c.list->setComputePipelineLayout(entry.layout.get());
        c.list->setComputeDescriptorSet(set.descriptorSet.get(), 0);
        c.list->setComputePushConstants(0, &cb, 0, sizeof(cb));
        // 1280 / 8 = 160 by 960 / 8 = 120 groups. Both divisions are exact; a size that is not a
        // multiple of 16 would need rounding up, or the last rows and columns would be left out.
        c.list->dispatch(kBoxW / 2 / 8, kBoxH / 2 / 8, 1);
        c.submitAndWait();
    }
}
// Real time is used because the thread mostly blocks while the device works, which processor time
// would not count.
BENCHMARK(BM_BoxFilterHalvingOnDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

void BM_StbResizeBoxHalving(benchmark::State& state) {
    Context& c = Context::get();
    std::vector<uint8_t> out(size_t(kBoxW / 2) * (kBoxH / 2) * 4);
    for (auto _ : state) {
        // The zero strides mean tightly packed rows. With no alpha channel named the four channels
        // are filtered alike, without weighting by alpha, and the linear colour space avoids any
        // sRGB conversion, so the work stays a plain average.
        stbir_resize_uint8_generic(c.boxInput.data(), kBoxW, kBoxH, 0, out.data(), kBoxW / 2, kBoxH / 2, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                                   STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_StbResizeBoxHalving)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

void BM_VideoInterfacePass1080p(benchmark::State& state) {
    Context& c = Context::get();
    if (!c.device) return state.SkipWithError("no Vulkan device");
    auto source = c.upload(picture(1440, 1080), 1440, 1080, RenderFormat::R8G8B8A8_UNORM, 0);
    auto target = c.device->createTexture(RenderTextureDesc::ColorTarget(kOutW, kOutH, RenderFormat::B8G8R8A8_UNORM));
    const RenderTexture* colors[] = {target.get()};
    auto framebuffer = c.device->createFramebuffer(RenderFramebufferDesc{colors, 1, nullptr, false});
    // The numbers agree with each other: 748 - 108 = 640 is twice the width of 320, and xScale is
    // half of yScale.
    Prism::VI vi;   // a 320 x 240 progressive picture, drawn at 4.5 times
    vi.status = 2;
    vi.width = 320;
    vi.hStart = (108u << 16) | 748u;
    vi.vStart = 0x002501FF;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    Prism::VideoInterfacePass pass;
    Prism::VideoInterfacePassParams params;
    // params holds plain pointers, so the textures, the framebuffer and vi have to outlive the
    // loop.
    params.device = c.device.get();
    params.commandList = c.list.get();
    params.texture = source.get();
    params.outputTarget = framebuffer.get();
    params.shaderLibrary = c.library.get();
    // 320 x 4.5 = 1440 and 240 x 4.5 = 1080, the size of the source texture; change these
    // together.
    params.resolutionScale = {4.5f, 4.5f, 1, 1};
    params.textureWidth = 1440;
    params.textureHeight = 1080;
    params.videoInterface = &vi;
    for (auto _ : state) {
        c.list->begin();
        c.list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{source.get(), RenderTextureLayout::SHADER_READ});
        c.list->barriers(RenderBarrierStage::GRAPHICS, RenderTextureBarrier{target.get(), RenderTextureLayout::COLOR_WRITE});
        // The target must be in COLOR_WRITE and bound before the pass records its draw, which goes
        // into the current framebuffer.
        c.list->setFramebuffer(framebuffer.get());
        pass.draw(params);
        c.submitAndWait();
    }
}
BENCHMARK(BM_VideoInterfacePass1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

void BM_CopyTexture1080p(benchmark::State& state) {
    Context& c = Context::get();
    if (!c.device) return state.SkipWithError("no Vulkan device");
    auto source = c.upload(picture(kOutW, kOutH), kOutW, kOutH, RenderFormat::B8G8R8A8_UNORM, 0);
    // Same size and format as the source, because copyTexture takes no region and copies the whole
    // image.
    auto target = c.device->createTexture(RenderTextureDesc::Texture2D(kOutW, kOutH, 1, RenderFormat::B8G8R8A8_UNORM));
    for (auto _ : state) {
        c.list->begin();
        c.list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{source.get(), RenderTextureLayout::COPY_SOURCE});
        c.list->barriers(RenderBarrierStage::COPY, RenderTextureBarrier{target.get(), RenderTextureLayout::COPY_DEST});
        c.list->copyTexture(target.get(), source.get());
        c.submitAndWait();
    }
}
BENCHMARK(BM_CopyTexture1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    // In each entry the first benchmark is measured against the second. The names must match the
    // registered functions.
    const int result = bench::run_with_ratios(argc, argv,
                                              {{"boxFilter halving vs stb_image_resize:", "BM_BoxFilterHalvingOnDevice", "BM_StbResizeBoxHalving"},
                                               {"video-interface pass vs copyTexture:", "BM_VideoInterfacePass1080p", "BM_CopyTexture1080p"}});
    // The static context lives until the program exits, so the library is released here by hand,
    // after the device has finished its work and before the device goes away. Without a device the
    // library is null and the reset does nothing.
    Context& c = Context::get();
    if (c.device) c.device->waitIdle();
    c.library.reset();
    return result;
}
