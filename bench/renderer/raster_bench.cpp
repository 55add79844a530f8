// The raster program on the machine's Vulkan device (lavapipe here): one frame of 5,000
// textured, shaded triangles at 1280 x 960, drawn with the ubershader pair and with the
// specialised modules (the description given to the driver as specialisation constants),
// against the anchor in the same run: a plain texel x shade shader on the same vertices and
// texture. Each iteration records the draw, submits it and waits for it. Two texturing paths:
// the decoded image through a hardware sampler (the fast path of mask-aligned tiles), and raw
// TMEM decoded and three-point filtered in the shader.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "plainRaster_PSMain.h"
#include "plainRaster_VSMain.h"
#include "raster_rig.h"
#include "ratio_reporter.h"
#include "rhi/vulkan.h"

using namespace rhi;
using namespace rastermodel;

namespace {

// Times one frame of random triangles through three kinds of pipeline over the same vertex data.
// Context creates the device and the rig once, and build fills in two draw descriptions, the
// vertices, the textures and the background before any timing. Each benchmark then makes its
// shaders and pipeline outside the loop, and an iteration records the draw, submits it and waits.
// The benchmark argument, 0 or 1, picks the draw description and so the texturing path. main sets
// four of these results against the plain shader.
constexpr uint32_t kWidth = 1280, kHeight = 960, kTriangles = 5000;

// Destruction runs in reverse order, so the rig and the command objects go before the device, and
// the device before the interface.
struct Context {
    std::unique_ptr<RenderInterface> interface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderCommandFence> fence;
    std::unique_ptr<RasterRig> rig;
    Draw draws[2];  // 0: decoded image with a hardware sampler, 1: raw TMEM, three-point
    std::vector<Vertex> vertices;

    // Built once on first use. If the interface or the device is missing the context is returned
    // early with a null rig, which is what ready tests.
    static Context& get() {
        static Context c = [] {
            Context c;
            c.interface = CreateVulkanInterface({});
            if (!c.interface) return c;
            c.device = c.interface->createDevice();
            if (!c.device) return c;
            c.queue = c.device->createCommandQueue(RenderCommandListType::DIRECT);
            c.list = c.queue->createCommandList();
            c.fence = c.device->createCommandFence();
            c.rig = std::make_unique<RasterRig>(c.interface.get(), c.device.get(), kWidth, kHeight);
            c.build();
            return c;
        }();
        return c;
    }

    void build() {
        std::mt19937 random(39);
        // Modulate: texel 0 x shade, one cycle, opaque, bilinear.
        RenderParams rp{};
        // The combiner computes (a - b) * c + d. Here b and d select zero, which leaves a * c,
        // texel times shade. The same selectors are packed for both cycles, a at bits 20 and 5 and
        // cc at bits 15 and 0, and the literals 1, 4 and 7 do the same for alpha. The words come
        // to ccL = 0x00121824 and ccH = 0xFF33FFFF.
        const uint32_t a = 1, b = 15, cc = 4, d = 7;
        rp.ccL = (a << 20) | (cc << 15) | (1u << 12) | (4u << 9) | (a << 5) | cc;
        rp.ccH = (b << 28) | (b << 24) | (1u << 21) | (4u << 18) | (d << 15) | (7u << 12) | (7u << 9) | (d << 6) | (7u << 3) | 7u;
        rp.omL = 0;
        rp.omH = (2u << 12) | (6u << 9) | (3u << 6) | (3u << 4);
        rp.flags = DRAW_FLAG_READS_TEXEL0 | DRAW_FLAG_SMOOTH_SHADING | DRAW_FLAG_LINEAR_FILTERING;
        // Both draws start from the same state and differ only in the lines after this loop. The
        // generator runs on, so their random bytes are not the same.
        for (Draw& draw : draws) {
            draw.rp = rp;
            draw.fb.resolution = {float(kWidth), float(kHeight)};
            draw.fb.resolutionScale = {1, 1};
            draw.tmem.resize(1);
            for (auto& byte : draw.tmem[0]) byte = uint8_t(random());
            // Slot 0 stays empty and slot 1 gets the 32 x 32 image, so the texture index chosen
            // below also chooses the path.
            draw.images.resize(2);
            draw.images[1].width = draw.images[1].height = 32;
            // The OR sets the top byte to 255, which makes the texels opaque.
            for (int i = 0; i < 32 * 32; i++) draw.images[1].texels.push_back(random() | 0xFF000000u);
            RDPTile t{};
            t.fmt = 0;
            t.siz = 2;
            // A row is 32 texels of 2 bytes, 64 bytes in all.
            t.stride = 64;
            t.masks = t.maskt = 32;
            t.shifts = t.shiftt = 1.0f;
            // Tile corners are in quarter texels, so 4 x 31 = 124 names texel 31, the last of 32.
            t.lrs = t.lrt = 4.0f * 31;
            GPUTile g{};
            g.ulScale = g.tcScale = {1, 1};
            g.texelMask = {~0u, ~0u};
            g.textureDimensions = {32, 32, 1};
            draw.rdpTiles = {t};
            draw.gpuTiles = {g};
        }
        draws[0].rdpTiles[0].nativeSampler = 1;  // wrap, wrap
        // The decoded flag and index 1 belong together: they send draw 0 to the image in slot 1.
        // Draw 1 keeps the flag clear and uses index 0.
        draws[0].gpuTiles[0].flags = GPU_TILE_FLAG_DECODED;
        draws[0].gpuTiles[0].textureIndex = 1;
        draws[1].rp.flags &= ~DRAW_FLAG_LINEAR_FILTERING;  // the console's three-point filter
        draws[1].gpuTiles[0].textureIndex = 0;
        // Corners lie within 24 pixels of a centre on the screen, so a triangle spans at most 48
        // pixels each way. Near the border some corners fall outside the target.
        std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), offset(-24, 24), unit(0, 1);
        for (uint32_t i = 0; i < kTriangles; i++) {
            float cx = x(random), cy = y(random);
            for (int k = 0; k < 3; k++) {
                Vertex v{};
                const float position[4] = {cx + offset(random), cy + offset(random), 0.5f, 1.0f};
                // Texture coordinates follow the screen position at 0.37 texels per pixel, so the
                // image is magnified and the filter has work to do. Across 1280 pixels that is
                // 473.6 texels, or 14.8 repeats of the 32-texel tile.
                const float uv[2] = {position[0] * 0.37f, position[1] * 0.37f};
                const float color[4] = {unit(random), unit(random), unit(random), 1.0f};
                std::memcpy(v.position, position, sizeof(position));
                std::memcpy(v.uv, uv, sizeof(uv));
                std::memcpy(v.color, color, sizeof(color));
                // Corners are not shared, so there are 5000 x 3 = 15,000 vertices and the draws
                // need no index buffer.
                vertices.push_back(v);
            }
        }
        // The flags are derived from the finished tiles, so this has to follow the nativeSampler
        // change above and come before the draws are handed to the rig.
        for (Draw& draw : draws) draw.rp.flags |= tileFlags(draw.rdpTiles);
        rig->setDraws({draws[0], draws[1]});
        rig->setVertices(vertices);
        list->begin();
        // Only the first draw's textures are uploaded here; the plain benchmark takes its image
        // from the rig's slot 1 afterwards.
        rig->uploadTextures(list.get(), draws[0]);
        // The background is recorded once, with depth 1.0 behind the triangles at 0.5. The timed
        // loops do not record it again.
        rig->recordBackground(list.get(), std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF402010u), 1.0f);
        submit();
    }

    // Closes the list, runs it and blocks until the fence signals. The caller must have begun the
    // list, and after the return it may begin it again, since the device no longer uses it.
    void submit() {
        list->end();
        queue->executeCommandLists(list.get(), fence.get());
        queue->waitForCommandFence(fence.get());
    }
};

// The shared loop of the ubershader and specialised benchmarks. Callers check ready first, because
// the rig is used here without a test.
void drawFrames(benchmark::State& state, const RenderPipeline* pipeline, uint32_t renderIndex) {
    Context& c = Context::get();
    for (auto _ : state) {
        c.list->begin();
        c.rig->recordDraw(c.list.get(), pipeline, renderIndex, 0, kTriangles * 3);
        c.submit();
    }
}

// The rig is the last object get creates, so a rig means the device, queue, list and fence exist
// too. On failure the benchmark is marked as skipped and the caller must return.
bool ready(benchmark::State& state) {
    if (!Context::get().rig) {
        state.SkipWithError("no Vulkan device");
        return false;
    }
    return true;
}

// Takes the fixed-function state the draw asks for and then forces two settings on. The
// specialised benchmark uses the draw's state unchanged.
PipelineState uberState(const RenderParams& rp) {
    PipelineState s = pipelineState(rp);
    s.alphaBlend = true;
    s.noNearClipping = true;
    return s;
}

void BM_Ubershader(benchmark::State& state) {
    if (!ready(state)) return;
    Context& c = Context::get();
    uint32_t index = uint32_t(state.range(0));
    // Shaders and pipeline are created before the loop, so compiling them is not part of the
    // measured time.
    auto vs = c.rig->shader("rasterUberVS", "VSMain");
    auto ps = c.rig->shader("rasterUberPS", "PSMain");
    auto pipeline = c.rig->pipeline(vs.get(), ps.get(), uberState(c.draws[index].rp));
    drawFrames(state, pipeline.get(), index);
}

void BM_Specialized(benchmark::State& state) {
    if (!ready(state)) return;
    Context& c = Context::get();
    uint32_t index = uint32_t(state.range(0));
    const RenderParams& rp = c.draws[index].rp;
    // Pairs of constant id and value. These are the words the ubershader has to examine while
    // running; given here, they are known when the driver builds the pipeline, which can then drop
    // unused branches. The count of 5 passed below must match this array.
    const RenderSpecConstant constants[] = {{0, rp.omL}, {1, rp.omH}, {2, rp.ccL}, {3, rp.ccH}, {4, rp.flags}};
    auto vs = c.rig->shader("rasterSpecializedVSSmooth", "VSMain");
    auto ps = c.rig->shader("rasterSpecializedPSSmooth", "PSMain");
    auto pipeline = c.rig->pipeline(vs.get(), ps.get(), pipelineState(rp), constants, 5);
    drawFrames(state, pipeline.get(), index);
}

// The anchor: texel x shade with the hardware's bilinear filter, same vertices and image.
void BM_PlainTexelTimesShade(benchmark::State& state) {
    if (!ready(state)) return;
    Context& c = Context::get();
    RenderDevice* device = c.device.get();
    auto vs = device->createShader(shaders::plainRaster_VSMain, shaders::plainRaster_VSMainSize, "VSMain", RenderShaderFormat::SPIRV);
    auto ps = device->createShader(shaders::plainRaster_PSMain, shaders::plainRaster_PSMainSize, "PSMain", RenderShaderFormat::SPIRV);
    // The texture is entry 0 and the sampler entry 1; the setTexture and setSampler calls below
    // use the same numbers.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::TEXTURE, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 1, nullptr}};
    const RenderDescriptorSetDesc setDesc{ranges, 2, false, 0};
    RenderPushConstantRange push;
    // 16 bytes are the four floats of constants below, visible to both shader stages.
    push.size = 16;
    push.stageFlags = RenderShaderStage::VERTEX | RenderShaderStage::PIXEL;
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &push;
    layoutDesc.pushConstantRangesCount = 1;
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    layoutDesc.allowInputLayout = true;
    auto layout = device->createPipelineLayout(layoutDesc);
    auto set = device->createDescriptorSet(setDesc);
    RenderSamplerDesc samplerDesc;
    samplerDesc.mipmapMode = RenderMipmapMode::NEAREST;
    auto sampler = device->createSampler(samplerDesc);
    // Slot 1 is the decoded 32 x 32 image, the slot draw 0 names as its texture index.
    set->setTexture(0, c.rig->textures[1].get(), RenderTextureLayout::SHADER_READ);
    set->setSampler(1, sampler.get());
    RenderGraphicsPipelineDesc desc;
    // The rig's own input layout is reused, because the loop binds the rig's position, uv and
    // colour buffers.
    desc.inputSlots = rasterInputSlots;
    desc.inputSlotsCount = 3;
    desc.inputElements = rasterInputElements;
    desc.inputElementsCount = 3;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vs.get();
    desc.pixelShader = ps.get();
    desc.renderTargetCount = 1;
    // The colour and depth formats have to agree with the rig's framebuffer, which this pipeline
    // draws into.
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    auto pipeline = device->createGraphicsPipeline(desc);
    // The target size in pixels, followed by the texture size in texels.
    const float constants[4] = {float(kWidth), float(kHeight), 32.0f, 32.0f};
    for (auto _ : state) {
        c.list->begin();
        c.list->setFramebuffer(c.rig->framebuffer.get());
        c.list->setGraphicsPipelineLayout(layout.get());
        c.list->setGraphicsDescriptorSet(set.get(), 0);
        c.list->setViewports(RenderViewport{0, 0, float(kWidth), float(kHeight), 0, 1});
        c.list->setScissors(RenderRect{0, 0, int32_t(kWidth), int32_t(kHeight)});
        // Positions, uvs and colours are three separate buffers, each bound whole and in the order
        // of the input slots.
        RenderCommandList::VertexBufferView views[] = {{c.rig->positions.get(), 0, uint32_t(c.rig->positions->getDesc().size)},
                                                       {c.rig->uvs.get(), 0, uint32_t(c.rig->uvs->getDesc().size)},
                                                       {c.rig->colors.get(), 0, uint32_t(c.rig->colors->getDesc().size)}};
        c.list->setVertexBuffers(0, views, 3, rasterInputSlots);
        c.list->setPipeline(pipeline.get());
        c.list->setGraphicsPushConstants(0, constants, 0, sizeof(constants));
        // The same 15,000 vertices that drawFrames draws, so the ratios compare equal geometry.
        c.list->drawInstanced(kTriangles * 3, 1, 0, 0);
        c.submit();
    }
}

BENCHMARK(BM_PlainTexelTimesShade)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();
// The two arguments are the render indices. They become the /0 and /1 in the benchmark names that
// main looks up.
BENCHMARK(BM_Ubershader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();
BENCHMARK(BM_Specialized)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(bench::repetitions(5))->ReportAggregatesOnly();

}  // namespace

// The four ratios share one divisor, the plain shader with the hardware sampler. The raw TMEM
// figures therefore include the cost of decoding and filtering in the shader.
int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"specialised, hardware sampler, vs plain:", "BM_Specialized/0", "BM_PlainTexelTimesShade"},
                                   {"ubershader, hardware sampler, vs plain:", "BM_Ubershader/0", "BM_PlainTexelTimesShade"},
                                   {"specialised, raw TMEM three-point, vs plain:", "BM_Specialized/1", "BM_PlainTexelTimesShade"},
                                   {"ubershader, raw TMEM three-point, vs plain:", "BM_Ubershader/1", "BM_PlainTexelTimesShade"}});
}
