// One framebuffer pair of 2,000 one-triangle draws (two ubershader pipelines alternating) on the
// machine's Vulkan device (lavapipe here), recorded and submitted through the framebuffer
// renderer (instruction building, uploads of the frame's records, command recording), against
// the anchor in the same run: the same draws recorded straight on the render interface with the
// same pipelines, bindings and buffers. An empty submission shows the fixed cost of one submit.
// Each iteration records, submits and waits.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "framebuffers/framebuffer_renderer.h"
#include "framebuffers/render_target_manager.h"
#include "framebuffers/workload.h"
#include "gpu/render_worker.h"
#include "gpu_context.h"
#include "ratio_reporter.h"
#include "shaders/descriptor_sets.h"
#include "shaders/shader_cache.h"
#include "shaders/shader_library.h"

using namespace Prism;

namespace {

constexpr uint32_t kDraws = 2000;
constexpr uint32_t kWidth = 640, kHeight = 480;  // 320 x 240 at scale 2

// Members are destroyed in reverse order, so the objects made from the device go before gpu, which
// owns it. The raw pointers device and targets stay valid when a Context is moved, because what
// they point to is held on the heap by other members.
struct Context {
    rhi::RenderDevice* device = nullptr;
    bench::GpuContext gpu;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<ShaderCache> cache;
    std::unique_ptr<ShaderCachePipelines> pipelines;
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<FramebufferRenderer> renderer;
    std::unique_ptr<RenderTarget> color, depth;
    std::unique_ptr<TargetFramebufferCache> framebuffers;
    const TargetFramebuffer* targets = nullptr;
    std::unique_ptr<Workload> workload;

    // Builds the context once, on the first call, and shares it between the benchmarks. If the
    // device cannot be opened, build is skipped and device stays null, which is what ready tests.
    static Context& get() {
        static Context c = [] {
            Context c;
            if (!c.gpu.open()) return c;
            c.build();
            return c;
        }();
        return c;
    }

    // Sets up everything both recordings share. One command list, opened here and closed near the
    // end, takes the target setup, the uploads and the copies into the output buffers; it is
    // executed and waited for once, and then a first frame goes through the renderer.
    void build() {
        device = gpu.device.get();
        library = std::make_unique<ShaderLibrary>(false, true);
        library->setupCommonShaders(gpu.interface.get(), device);
        library->createPipelines(gpu.interface.get(), device, rhi::RenderMultisampling{});
        cache = std::make_unique<ShaderCache>(0, 2, std::make_shared<DeviceRasterShaderBuilder>());
        cache->setup(device, rhi::RenderShaderFormat::SPIRV, library.get(), rhi::RenderMultisampling{});
        pipelines = std::make_unique<ShaderCachePipelines>(cache.get());
        worker = std::make_unique<RenderWorker>(device, "Bench", rhi::RenderCommandListType::DIRECT);
        renderer = std::make_unique<FramebufferRenderer>(device, library.get());
        color = std::make_unique<RenderTarget>(0x100000, RenderTarget::Color, rhi::RenderMultisampling{}, false);
        depth = std::make_unique<RenderTarget>(0x080000, RenderTarget::Depth, rhi::RenderMultisampling{}, false);
        worker->commandList->begin();
        color->setupColor(worker.get(), kWidth, kHeight);
        depth->setupDepth(worker.get(), kWidth, kHeight);
        framebuffers = std::make_unique<TargetFramebufferCache>(device);
        TargetFramebufferDescription key;
        key.color = RenderTargetKey(0x100000, 320, 2, 1);
        key.depth = RenderTargetKey(0x080000, 320, 2, 2);
        // The framebuffer is made from the textures of both targets, so setupColor and setupDepth
        // have to come first. The addresses and the width of 320 in the key are the ones given to
        // the workload's entry below.
        targets = &framebuffers->get(key, color.get(), depth.get());

        // One pair, one perspective projection over the whole picture, 2,000 draws of one
        // small triangle each, depth-tested and not in turn.
        workload = std::make_unique<Workload>();
        Workload& w = *workload;
        w.addEntry(0x100000, 0, 2, 320, 0x080000);
        FramebufferPair& pair = w.fbPairs[0];
        // Rectangles are in quarter pixels: 320 x 240 becomes 1280 x 960.
        pair.drawRect = FixedRect(0, 0, 1280, 960);
        RSPViewport viewport;
        // Scale and translation map -1..1 to 0..320 in x, 0..240 in y and 0..1 in depth.
        viewport.scale = {160, 120, 0.5f};
        viewport.translate = {160, 120, 0.5f};
        w.viewports.push_back(viewport);
        // The signed ratios are stored as 16-bit unsigned values, so -1 becomes 65,535.
        for (int16_t r : {int16_t(-1), int16_t(-1), int16_t(1), int16_t(1)}) w.viewportClipRatios.push_back(uint16_t(r));
        w.viewportOrigins.push_back(2048);
        pair.addProjection(0, Projection::TypePerspective);
        for (uint32_t i = 0; i < kDraws; i++) {
            DrawCall call;
            call.callIndex = i;
            // Alternating this mode is what makes consecutive draws need different pipelines. The
            // parity has to agree with the choice of both[i & 1] in directFrame, or the two
            // benchmarks would draw different things.
            call.otherMode = (i & 1) ? 0x30u : 0u;  // depth compare and update on odd draws
            call.shaderDescription.omL = uint32_t(call.otherMode);
            call.scissor = FixedRect(0, 0, 1280, 960);
            call.triangleCount = 1;
            // Each draw has three vertices of its own and shares none: draw 5 starts at index 15
            // and uses vertices 15, 16 and 17. directFrame computes the same start.
            call.indexStart3D = 3 * i;
            pair.addDrawCall(call);
            for (uint32_t k = 0; k < 3; k++) w.faceIndices.push_back(3 * i + k);
            w.worldIndices.insert(w.worldIndices.end(), 3, 0);
            w.rdpParams.emplace_back();
            w.shaderDescriptions.push_back(call.shaderDescription);
        }
        // Has to run before the copies further down, which write into these buffers.
        w.ensureOutputBuffers(*device);
        // Screen positions of the triangles (a small one at each of a grid of places), written
        // where the vertex processing would write them; colours white.
        std::vector<float> positions, colors(size_t(16) * kDraws * 3 / 4, 1.0f);
        for (uint32_t i = 0; i < kDraws; i++) {
            // Fifty triangles to a row and forty rows, in native pixels. The last one starts at x
            // = 302, y = 203 and reaches 306 and 207, so the whole grid lies within 320 x 240 and
            // nothing is cut off by the scissor.
            const float x = float(i % 50) * 6.0f + 8.0f, y = float(i / 50) * 5.0f + 8.0f;
            const float corners[3][2] = {{x, y}, {x + 4, y}, {x, y + 4}};
            for (const auto& c : corners) positions.insert(positions.end(), {c[0], c[1], 0.5f, 1.0f});
        }
        BufferUploader uploader(device);
        w.updateRangeEnds();
        w.uploadDrawData(worker.get(), uploader);
        std::vector<interop::GPUTile> tiles(1);
        std::vector<float> texcoords(size_t(2) * kDraws * 3, 0.0f);
        // These targets are local but own buffers that the command list reads, so they have to
        // live until the wait at the end of the setup returns.
        UploadTarget positionTarget, texcoordTarget, colorTarget;
        BufferUploader extras(device);
        constexpr uint32_t storage = rhi::RenderBufferFlag::STORAGE;
        extras.submit(worker.get(), {BufferUpload::whole(tiles.data(), 1, sizeof(interop::GPUTile), storage, &w.drawBuffers[18]),
                                     BufferUpload::whole(positions.data(), positions.size(), 4, storage, &positionTarget),
                                     BufferUpload::whole(texcoords.data(), texcoords.size(), 4, storage, &texcoordTarget),
                                     BufferUpload::whole(colors.data(), colors.size(), 4, storage, &colorTarget)});
        // Both uploaders are waited for before their copies are recorded. Each then records its
        // barriers and copies in a fixed order, so that a buffer is ready for writing before the
        // copy and for reading after it.
        uploader.waitForUploads();
        extras.waitForUploads();
        for (BufferUploader* u : {&uploader, &extras}) {
            u->commandListBeforeBarriers(worker.get());
            u->commandListCopyCommands(worker.get());
            u->commandListAfterBarriers(worker.get());
        }
        rhi::RenderCommandList* list = worker->commandList.get();
        // The order is that of the workload's first three output buffers: positions, texture
        // coordinates, colours.
        const UploadTarget* sources[3] = {&positionTarget, &texcoordTarget, &colorTarget};
        for (uint32_t i = 0; i < 3; i++) {
            // The output buffer is made writable for the copy stage and then readable for the
            // graphics stage, since the draws take their vertices from it. The copy length is the
            // smaller of the two capacities, which keeps it inside both buffers when they were
            // rounded differently.
            list->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderBufferBarrier{w.outputBuffers[i].buffer.get(), rhi::RenderBufferAccess::WRITE});
            list->copyBufferRegion(w.outputBuffers[i].buffer.get(), 0, sources[i]->buffer.get(), 0,
                                   std::min(sources[i]->capacity, w.outputBuffers[i].capacity));
            list->barriers(rhi::RenderBarrierStage::GRAPHICS, rhi::RenderBufferBarrier{w.outputBuffers[i].buffer.get(), rhi::RenderBufferAccess::READ});
        }
        list->end();
        worker->execute();
        // Besides making the data available to the first frame, this wait protects the local
        // uploaders and upload targets, which are destroyed when build returns.
        worker->wait();
        // One frame through the renderer makes its sets and records.
        renderFrame();
    }

    // One frame through the framebuffer renderer.
    void renderFrame() {
        rhi::RenderCommandList* list = worker->commandList.get();
        list->begin();
        renderer->prepareDummyTargets(worker.get(), false, 1.0f, rhi::RenderMultisampling{});
        RecordFramebufferParams params;
        params.worker = worker.get();
        params.targets = targets;
        params.workload = workload.get();
        // The native width of 320 times the scale of 2 gives the target width of 640; the three
        // values have to be changed together.
        params.nativeWidth = 320;
        params.targetWidth = kWidth;
        params.targetHeight = kHeight;
        params.shaderCache = pipelines.get();
        params.resolutionScale[0] = params.resolutionScale[1] = 2.0f;
        params.aspectSource = params.aspectTarget = 4.0f / 3.0f;
        // Keeps the renderer to the ubershader pipelines, the same kind directFrame binds, so that
        // the ratio compares recording and not different shaders.
        params.ubershadersOnly = true;
        renderer->recordFramebuffer(params);
        // The uploads are submitted after recordFramebuffer, which produces the frame's records,
        // and waited for before the list is closed. Setup and target barriers are recorded in
        // between.
        renderer->submitUploads(worker.get(), workload->drawBuffers, workload->outputBuffers);
        renderer->recordSetup(worker.get(), {}, nullptr, nullptr, workload->outputBuffers);
        renderer->recordTargetBarriers(worker.get(), 0);
        renderer->waitForUploaders();
        list->end();
        worker->execute();
        worker->wait();
        // Comes after the wait, when the GPU no longer uses anything of this frame.
        renderer->advanceFrame();
    }

    // The same draws straight on the render interface, with the renderer's own sets and buffers.
    void directFrame() {
        rhi::RenderCommandList* list = worker->commandList.get();
        // Exists because build has already run one frame through the renderer. The sets, vertex
        // views and index view used below come from that frame or a later one, so this method
        // cannot run first.
        const FramebufferRecord& record = renderer->framebufferRecords[0];
        list->begin();
        rhi::RenderTextureBarrier barriers[] = {{color->texture.get(), rhi::RenderTextureLayout::COLOR_WRITE},
                                                {depth->texture.get(), rhi::RenderTextureLayout::DEPTH_WRITE}};
        // Both textures have to be in their writable layouts before the framebuffer is bound and
        // drawn to.
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        list->setFramebuffer(targets->framebuffer.get());
        list->setGraphicsPipelineLayout(pipelines->pipelineLayout());
        list->setGraphicsDescriptorSet(renderer->frameSet->descriptorSet.get(), 0);
        // The same texture set fills slots 1 and 2 of the layout.
        list->setGraphicsDescriptorSet(renderer->textureSet->descriptorSet.get(), 1);
        list->setGraphicsDescriptorSet(renderer->textureSet->descriptorSet.get(), 2);
        list->setGraphicsDescriptorSet(record.depthWriteSet->descriptorSet.get(), 3);
        list->setViewports(record.viewport);
        list->setScissors(rhi::RenderRect{0, 0, int32_t(kWidth), int32_t(kHeight)});
        list->setVertexBuffers(0, renderer->triangleVertexViews.data(), 3, FramebufferRenderer::vertexInputSlots);
        list->setIndexBuffer(&renderer->triangleIndexView);
        // Index 0 serves the even draws without depth, index 1 the odd draws with the depth bits
        // set in build.
        const rhi::RenderPipeline* both[2] = {pipelines->uberPipeline(false, false, false), pipelines->uberPipeline(true, true, false)};
        interop::RasterParams raster{};
        raster.screenScale = {1, 1};
        // Clip space spans 2 units over 640 pixels, so 1/640 is half a pixel across; 1/480 is the
        // same vertically, with the sign turned.
        raster.screenOffset = {1.0f / kWidth, -1.0f / kHeight};
        for (uint32_t i = 0; i < kDraws; i++) {
            list->setPipeline(both[i & 1]);
            // Tells the shader which draw's records to use, so the constants are pushed again for
            // each draw.
            raster.renderIndex = i;
            list->setGraphicsPushConstants(0, &raster, 0, sizeof(raster));
            // The first index is 3 * i and the vertex offset 0, because the index buffer already
            // holds absolute vertex numbers.
            list->drawIndexedInstanced(3, 1, 3 * i, 0, 0);
        }
        list->end();
        worker->execute();
        worker->wait();
    }
};

// The first call also builds the context, which keeps that cost outside the timed loops. On false
// the error is already set and the caller has to return.
bool ready(benchmark::State& state) {
    if (Context::get().device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return false;
    }
    return true;
}

void BM_FramebufferRenderer(benchmark::State& state) {
    if (!ready(state)) return;
    Context& c = Context::get();
    for (auto _ : state) c.renderFrame();
}

void BM_DirectRecording(benchmark::State& state) {
    if (!ready(state)) return;
    Context& c = Context::get();
    for (auto _ : state) c.directFrame();
}

// Uses the same begin, end, execute and wait as the other two, with nothing recorded between.
void BM_EmptySubmission(benchmark::State& state) {
    if (!ready(state)) return;
    Context& c = Context::get();
    for (auto _ : state) {
        c.worker->commandList->begin();
        c.worker->commandList->end();
        c.worker->execute();
        c.worker->wait();
    }
}

// Real time is used because the thread mostly sleeps in wait, which CPU time would leave out. Only
// the aggregates of the repetitions are reported.
BENCHMARK(BM_EmptySubmission)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();
BENCHMARK(BM_DirectRecording)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();
BENCHMARK(BM_FramebufferRenderer)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    // Direct recording appears twice: as the anchor of the renderer and as the subject measured
    // against the empty submission. The names have to equal those of the registered functions.
    return bench::run_with_ratios(argc, argv,
                                  {{"framebuffer renderer vs direct recording:", "BM_FramebufferRenderer", "BM_DirectRecording"},
                                   {"direct recording vs empty submission:", "BM_DirectRecording", "BM_EmptySubmission"}});
}
