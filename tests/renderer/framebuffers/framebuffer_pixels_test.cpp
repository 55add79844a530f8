// One F3DEX2 frame from display list to pixels: the interpreter walks a list (a fill rectangle
// over the whole picture, then one shade-coloured triangle) into a workload; the full sync hands
// it to the framebuffer renderer, which uploads it, runs the GPU vertex processing and records
// the pair into a 320 x 240 picture at scale 2. The picture is read back and compared with what
// the list draws; the GPU screen positions with the interpreter's own. The pictures are written
// as PNG files in the test's folder (frame_<case>.png).
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "console_records.h"
#include "triangle_frame.h"
#include "picture.h"
#include <xxhash.h>

#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/framebuffer_renderer.h"
#include "framebuffers/pixel_conversions.h"
#include "framebuffers/render_target_manager.h"
#include "framebuffers/vertex_processor.h"
#include "framebuffers/workload.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "raster_model.h"
#include "shaders/shader_cache.h"
#include "shaders/shader_library.h"
#include "renderer/framebuffers/target_fixture.h"

namespace {

using namespace Prism;

constexpr uint32_t kWidth = 640, kHeight = 480;  // 320 x 240 at scale 2
constexpr uint32_t textAt = 0x10000, dataAt = 0x20000, listAt = 0x8000, assetsAt = 0x30000;

// An empty texture cache.
class NoTextures : public FrameTextureSource {
public:
    void snapshot(TextureCacheSnapshot& out) override { out = TextureCacheSnapshot{}; }
    TextureUse useTexture(uint64_t, uint64_t) override { return {}; }
};

// What one rendered frame gave back.
struct Frame {
    std::vector<uint32_t> pixels;
    std::vector<float4> gpuPositions, cpuPositions;
    uint32_t frameCount = 0;
};

class FramePixelsTest : public targettest::TargetTest {
protected:
    void SetUp() override {
        TargetTest::SetUp();
        if (device_ == nullptr) GTEST_SKIP() << "no device";
        lib = library();
        memory.assign(1u << 20, 0);
        state = std::make_unique<RendererState>(memory.data(), &miInterrupt, [](RendererState*) {}, uint32_t(memory.size()));
        state->setCurrentWorkload(&workload);
        // Random microcode text and data, known to the database as F3DEX2.
        uint32_t seed = 36;
        for (uint32_t i = 0; i < 0x1000; i++) {
            seed = seed * 1664525u + 1013904223u;
            memory[textAt + i] = uint8_t(seed >> 24);
            memory[dataAt + i] = uint8_t(seed >> 16);
        }
        database.addTextSignature(0x1000, XXH3_64bits(memory.data() + textAt, 0x1000), {"F3DEX2.fifo 2.08"});
        database.addDataSignature(0x800, XXH3_64bits(memory.data() + dataAt, 0x800), {"F3DEX2.fifo 2.08"});
        interpreter = std::make_unique<Interpreter>(database, sets);
        interpreter->setState(state.get());
        state->rdp->setCommandTable();
        current = this;
        state->workloadHandOver = [](RendererState*, Workload& w) { current->render(w); };

        cache = std::make_unique<ShaderCache>(1, 1, std::make_shared<DeviceRasterShaderBuilder>());
        cache->setup(device_, rhi::RenderShaderFormat::SPIRV, lib.get(), rhi::RenderMultisampling{});
        pipelines = std::make_unique<ShaderCachePipelines>(cache.get());
        state->shaderSubmission = [this](const ShaderDescription& description) { cache->submit(description); };
        renderer = std::make_unique<FramebufferRenderer>(device_, lib.get());
        processor = std::make_unique<VertexProcessor>(device_);
        color = std::make_unique<RenderTarget>(0x100000, RenderTarget::Color, rhi::RenderMultisampling{}, false);
        depth = std::make_unique<RenderTarget>(0x080000, RenderTarget::Depth, rhi::RenderMultisampling{}, false);
        color->setupColor(worker.get(), kWidth, kHeight);
        depth->setupDepth(worker.get(), kWidth, kHeight);
        framebuffers = std::make_unique<TargetFramebufferCache>(device_);
        flush();
    }

    void TearDown() override {
        if (cache) cache->cancelAndWait();
        renderer.reset();
        processor.reset();
        framebuffers.reset();
        color.reset();
        depth.reset();
        pipelines.reset();
        cache.reset();
        current = nullptr;
        TargetTest::TearDown();
    }

    // ---- console records
    void words(uint32_t address, std::initializer_list<uint32_t> values) { records::words(memory.data(), address, values); }

    // The frame: the camera 10 units back (16 screen pixels per unit), a full-screen viewport,
    // a fill rectangle of `fill` (RGBA 5551) over the whole 320 x 240 picture, then one triangle
    // of shade `shade` (RGBA8) with corners at screen (80, 180), (240, 180) and (160, 60).
    // With `noiseRectangle`, a rectangle of primitive colour with noise dither is drawn last
    // over (16, 16)-(96, 80). With `textureRectangle`, a rectangle of the texels of tile 0
    // (RGBA 16-bit, 32 x 32, one texel per pixel) is drawn last over the same area.
    void runFrame(uint16_t fill, uint32_t shade, bool noiseRectangle = false, bool textureRectangle = false) {
        interpreter->loadUCodeGBI(textAt, dataAt, true);
        uint32_t at = triangle_frame::writeFrame(memory.data(), {assetsAt, listAt, 0x100000, 0x080000}, fill, shade);
        if (noiseRectangle) {
            words(at, {
                0xFA000000, 0x306090FF,     // primitive colour
                0xFCFFFFFF, 0xFFFDF6FB,     // combine: primitive
                0xE3001803, 0x00000080,     // noise colour dither
                0xF6180140, 0x00040040,     // rectangle (16, 16)-(96, 80), drawn by the combiner
            });
            at += 4 * 8;
        }
        if (textureRectangle) {
            words(at, {
                0xFCFFFFFF, 0xFFFCF279,     // combine: texel 0
                0xF5101000, 0x00000000,     // tile 0: RGBA 16-bit, line 8, TMEM 0
                0xF2000000, 0x0007C07C,     // tile 0 size (0, 0)-(31, 31)
                0xE4180140, 0x00040040,     // texture rectangle (16, 16)-(96, 80)
                0xE1000000, 0x00000000,     //   s, t
                0xF1000000, 0x04000400,     //   one texel per pixel
            });
            at += 6 * 8;
        }
        triangle_frame::endFrame(memory.data(), at);
        interpreter->processDisplayLists(listAt, reinterpret_cast<DisplayListCursor>(memory.data() + listAt));
    }

    // Everything the workload thread does for one frame, on the test's worker.
    void render(Workload& w) {
        rhi::RenderCommandList* list = worker->commandList.get();
        w.testZIndexCount = std::max<uint32_t>(w.testZIndexCount, 3);
        w.ensureOutputBuffers(*device_);
        BufferUploader drawUploader(device_);
        w.updateRangeEnds();
        w.uploadDrawData(worker.get(), drawUploader);

        NoTextures textures;
        renderer->updateTextureCache(textures);
        renderer->frameParams.frameCount = 0;  // the same noise in every run
        renderer->prepareDummyTargets(worker.get(), false, 1.0f, rhi::RenderMultisampling{});
        TargetFramebufferDescription key;
        key.color = RenderTargetKey(0x100000, 320, 2, 1);
        key.depth = RenderTargetKey(0x080000, 320, 2, 2);
        const TargetFramebuffer& targets = framebuffers->get(key, color.get(), depth.get());
        for (uint32_t p = 0; p < w.fbPairCount; p++) {
            RecordFramebufferParams params;
            params.worker = worker.get();
            params.targets = &targets;
            params.workload = &w;
            params.pairIndex = p;
            params.nativeWidth = 320;
            params.targetWidth = kWidth;
            params.targetHeight = kHeight;
            params.shaderCache = pipelines.get();
            params.resolutionScale[0] = params.resolutionScale[1] = 2.0f;
            params.aspectSource = params.aspectTarget = 4.0f / 3.0f;
            params.ubershadersOnly = ubershadersOnly;
            params.fixNoiseDither = fixNoiseDither;
            params.fixNoiseDitherSinglePass = true;
            renderer->recordFramebuffer(params);
        }
        FramebufferManager manager;
        w.gpuTiles.resize(std::max<size_t>(w.drawCallTiles.size(), 1));
        renderer->updateTextureDescriptors(w.drawCallTiles.data(), uint32_t(w.drawCallTiles.size()), w.gpuTiles.data(), manager,
                                           textures, 0);
        // What the workload thread uploads beside the draw data: the GPU tiles, and the
        // transforms (here those of the game frame itself, no interpolation).
        BufferUploader tileUploader(device_);
        constexpr uint32_t storage = rhi::RenderBufferFlag::STORAGE;
        tileUploader.submit(worker.get(), {
            BufferUpload::whole(w.gpuTiles.data(), w.gpuTiles.size(), sizeof(interop::GPUTile), storage, &w.drawBuffers[18]),
            BufferUpload::whole(w.worldTransforms.data(), w.worldTransforms.size(), sizeof(float4x4), storage,
                                &w.drawBuffers[Workload::SlotWorldTransforms]),
            BufferUpload::whole(w.viewProjTransforms.data(), w.viewProjTransforms.size(), sizeof(float4x4), storage,
                                &w.drawBuffers[Workload::SlotViewProjTransforms]),
        });
        // Bound to the buffers the uploads just made.
        processor->setup(w, w.drawBuffers, w.outputBuffers, 0.0f, 1.0f);
        renderer->submitUploads(worker.get(), w.drawBuffers, w.outputBuffers);
        renderer->recordSetup(worker.get(), {&drawUploader, &tileUploader}, processor.get(), nullptr, w.outputBuffers);
        for (uint32_t r = 0; r < renderer->recordCount; r++) renderer->recordTargetBarriers(worker.get(), r);
        renderer->waitForUploaders();
        frame.frameCount = renderer->frameParams.frameCount;
        flush();
        renderer->advanceFrame();

        frame.pixels = read(color->texture.get());
        // The GPU screen positions, and the interpreter's.
        const uint32_t vertexCount = uint32_t(w.worldIndices.size());
        auto readback = device_->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(16 * uint64_t(vertexCount)));
        list->barriers(rhi::RenderBarrierStage::COPY, rhi::RenderBufferBarrier{w.outputBuffers[0].buffer.get(), rhi::RenderBufferAccess::READ});
        list->copyBufferRegion(readback.get(), 0, w.outputBuffers[0].buffer.get(), 0, 16 * uint64_t(vertexCount));
        flush();
        frame.gpuPositions.resize(vertexCount);
        std::memcpy(frame.gpuPositions.data(), readback->map(), 16 * size_t(vertexCount));
        readback->unmap();
        frame.cpuPositions.assign(w.screenPositions.begin(), w.screenPositions.end());
    }

    // Waits (a few seconds at most) until the cache has built every submitted description.
    bool waitForSpecialisedShaders(uint32_t count) {
        for (int i = 0; i < 500 && cache->specializedShaderCount() < count; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return cache->specializedShaderCount() >= count;
    }

    static void writePicture(const std::string& file, const std::vector<uint32_t>& pixels) {
        testkit::writePicture(file, pixels.data(), kWidth, kHeight, 1, true);
    }

    static uint32_t rgbOf(uint32_t texel) { return texel & 0xFFFFFFu; }
    uint32_t at(uint32_t x, uint32_t y) const { return rgbOf(frame.pixels[size_t(y) * kWidth + x]); }

    // Which target pixels the triangle covers: inside all three edges of the corners scaled by 2.
    static bool insideTriangle(float x, float y) {
        const float ax = 160, ay = 360, bx = 480, by = 360, cx = 320, cy = 120;
        auto edge = [](float x0, float y0, float x1, float y1, float px, float py) { return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0); };
        const float e0 = edge(ax, ay, bx, by, x, y), e1 = edge(bx, by, cx, cy, x, y), e2 = edge(cx, cy, ax, ay, x, y);
        return (e0 <= 0 && e1 <= 0 && e2 <= 0) || (e0 >= 0 && e1 >= 0 && e2 >= 0);
    }

    static inline FramePixelsTest* current = nullptr;
    std::vector<uint8_t> memory;
    uint32_t miInterrupt = 0;
    Workload workload;
    GBIDatabase database = GBIDatabase::builtIn();
    GBICommandSets sets = builtInCommandSets();
    std::unique_ptr<RendererState> state;
    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<ShaderLibrary> lib;
    std::unique_ptr<ShaderCache> cache;
    std::unique_ptr<ShaderCachePipelines> pipelines;
    std::unique_ptr<FramebufferRenderer> renderer;
    std::unique_ptr<VertexProcessor> processor;
    std::unique_ptr<RenderTarget> color, depth;
    std::unique_ptr<TargetFramebufferCache> framebuffers;
    bool ubershadersOnly = true;
    bool fixNoiseDither = false;
    Frame frame;
};

constexpr uint16_t kFill = 0x07C1;        // green, RGBA 5551
constexpr uint32_t kShade = 0xC0408020u;  // RGBA8 (192, 64, 128)

TEST_F(FramePixelsTest, AnF3DEX2TriangleOverAFillRectangle) {
    runFrame(kFill, kShade);
    ASSERT_FALSE(frame.pixels.empty()) << "the frame was not handed over";
    writePicture("frame_triangle_over_fill.png", frame.pixels);

    const Float4 fill = decodeRGBA16(kFill);
    const uint32_t fillRGB = uint32_t(std::lround(fill.x * 255)) | uint32_t(std::lround(fill.y * 255)) << 8 |
                             uint32_t(std::lround(fill.z * 255)) << 16;
    const uint32_t shadeRGB = (kShade >> 24) | ((kShade >> 16) & 0xFF) << 8 | ((kShade >> 8) & 0xFF) << 16;
    // Pixel centres clearly inside or outside the triangle (two pixels off any edge).
    uint32_t inside = 0, outside = 0, wrong = 0;
    for (uint32_t y = 0; y < kHeight; y += 3) {
        for (uint32_t x = 0; x < kWidth; x += 3) {
            const float px = x + 0.5f, py = y + 0.5f;
            const bool in = insideTriangle(px, py);
            bool nearEdge = false;
            for (float dx : {-2.0f, 2.0f}) {
                for (float dy : {-2.0f, 2.0f}) nearEdge |= insideTriangle(px + dx, py + dy) != in;
            }
            if (nearEdge) continue;
            (in ? inside : outside)++;
            if (at(x, y) != (in ? shadeRGB : fillRGB)) wrong++;
        }
    }
    EXPECT_GT(inside, 1000u);
    EXPECT_GT(outside, 1000u);
    EXPECT_EQ(wrong, 0u) << "centre " << std::hex << at(320, 300) << ", corner " << at(4, 4);

    // The GPU vertex processing places the corners where the interpreter did.
    ASSERT_EQ(frame.gpuPositions.size(), 3u);
    ASSERT_EQ(frame.cpuPositions.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_NEAR(frame.gpuPositions[i].x, frame.cpuPositions[i].x, 1e-3f) << "vertex " << i;
        EXPECT_NEAR(frame.gpuPositions[i].y, frame.cpuPositions[i].y, 1e-3f) << "vertex " << i;
        EXPECT_NEAR(frame.gpuPositions[i].z, frame.cpuPositions[i].z, 1e-3f) << "vertex " << i;
    }
    EXPECT_NEAR(frame.cpuPositions[2].x, 160.0f, 1e-3f);
    EXPECT_NEAR(frame.cpuPositions[2].y, 60.0f, 1e-3f);
    EXPECT_TRUE(validationErrors().empty());
}

TEST_F(FramePixelsTest, SpecialisedAndUbershaderPipelinesGiveTheSamePixels) {
    runFrame(kFill, kShade);
    const std::vector<uint32_t> uber = frame.pixels;
    ASSERT_FALSE(uber.empty());
    // The interpreter submitted the triangle's description; once it is built, draw with it.
    ASSERT_TRUE(waitForSpecialisedShaders(1)) << "no specialised shader was built";
    ubershadersOnly = false;
    runFrame(kFill, kShade);
    writePicture("frame_specialised.png", frame.pixels);
    uint32_t differing = 0;
    for (size_t i = 0; i < uber.size(); i++) differing += rgbOf(uber[i]) != rgbOf(frame.pixels[i]);
    EXPECT_EQ(differing, 0u);
    EXPECT_TRUE(validationErrors().empty());
}

TEST_F(FramePixelsTest, TheSinglePostBlendPassSubtractsTheNoiseFromANoiseDitheredRectangle) {
    runFrame(kFill, kShade, true);
    const std::vector<uint32_t> plain = frame.pixels;
    ASSERT_FALSE(plain.empty());
    fixNoiseDither = true;
    runFrame(kFill, kShade, true);
    writePicture("frame_post_blend.png", frame.pixels);

    interop::FrameParams params{0, 0, 1.0f};
    uint32_t checked = 0, wrong = 0, changedOutside = 0, darkened = 0;
    for (uint32_t y = 0; y < kHeight; y++) {
        for (uint32_t x = 0; x < kWidth; x++) {
            const size_t i = size_t(y) * kWidth + x;
            const bool inside = x >= 34 && x < 190 && y >= 34 && y < 158;
            const bool outside = x < 30 || x >= 194 || y < 30 || y >= 162;
            if (outside) changedOutside += rgbOf(plain[i]) != rgbOf(frame.pixels[i]);
            if (!inside) continue;
            // Destination minus source, channel by channel, never below zero.
            const int noise = int(std::lround(rastermodel::postBlendNoise(x, y, params, 2) * 255.0f));
            for (uint32_t c = 0; c < 3; c++) {
                const int dest = int((plain[i] >> (8 * c)) & 0xFF);
                const int got = int((frame.pixels[i] >> (8 * c)) & 0xFF);
                if (std::abs(got - std::max(dest - noise, 0)) > 1) wrong++;
            }
            checked++;
            darkened += rgbOf(plain[i]) != rgbOf(frame.pixels[i]);
        }
    }
    EXPECT_GT(checked, 10000u);
    EXPECT_GT(darkened, checked / 2) << "the noise darkens most pixels";
    // Before the pass the rectangle is its primitive colour (48, 96, 144), less the noise the
    // raster program itself dithers with (below 8).
    const uint32_t before = plain[100 * kWidth + 100];
    EXPECT_NEAR(int(before & 0xFF), 48, 8);
    EXPECT_NEAR(int((before >> 8) & 0xFF), 96, 8);
    EXPECT_NEAR(int((before >> 16) & 0xFF), 144, 8);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(changedOutside, 0u);
    EXPECT_TRUE(validationErrors().empty());
}

// Nothing serves textures here, so the rectangle's tile names a texture slot no texture was ever
// put in: the slot holds zero TMEM, and the rectangle reads transparent black texels (before,
// the unwritten descriptor brought the device down).
TEST_F(FramePixelsTest, ARectangleSamplingAnEmptyTextureSlotReadsZeroTexels) {
    runFrame(kFill, kShade, false, true);
    ASSERT_FALSE(frame.pixels.empty()) << "the frame was not handed over";
    writePicture("frame_empty_texture_slot.png", frame.pixels);
    const uint32_t fillRGB = at(4, 4);
    EXPECT_NE(fillRGB, 0u);
    uint32_t inside = 0, wrong = 0;
    for (uint32_t y = 36; y < 156; y += 2) {
        for (uint32_t x = 36; x < 188; x += 2) {
            inside++;
            wrong += at(x, y) != 0u;
        }
    }
    EXPECT_GT(inside, 4000u);
    EXPECT_EQ(wrong, 0u) << "centre " << std::hex << at(112, 96);
    EXPECT_EQ(at(200, 40), fillRGB);  // beside the rectangle
    EXPECT_TRUE(validationErrors().empty());
}

}  // namespace
