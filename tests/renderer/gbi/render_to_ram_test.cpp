// Rendering frames to RAM on the shared device: framebuffer pairs get targets of the state's
// own, the rows of the memory image the targets lack are loaded, what the targets hold is read
// back into the memory image, and a picture reaching past the memory image gets back only the
// rows that fit. Also the host's framebuffer capture through the workload queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <cmath>
#include <cstring>
#include <string>

#include "triangle_frame.h"
#include "picture.h"
#include "raster_model.h"
#include <xxhash.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "renderer/framebuffers/target_fixture.h"
#include "gpu/buffer_uploader.h"
#include "queues/queue_shared_state.h"
#include "queues/workload_queue.h"
#include "framebuffers/framebuffer.h"
#include "framebuffers/workload.h"
#include "gbi/command_handlers.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "shaders/shader_cache.h"
#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"
#include "display_list_corpus.h"
#include "image_reference.h"
#include "fuzz.h"

namespace targettest {
namespace {

using namespace Prism;

constexpr uint32_t memorySize = 4u << 20;
// Past the memory image the state is given lie guard bytes of a known value that nothing may
// write; under AddressSanitizer they are poisoned too, so a write there stops at once with its
// stack.
constexpr uint32_t guardSize = 0x10000;
constexpr uint8_t guardByte = 0xA5;
constexpr uint32_t colorAddress = 0x00100000;
constexpr uint32_t width = 320;
constexpr uint32_t rowBytes = width * 2;

class RenderToRAMTest : public TargetTest {
protected:
    void SetUp() override {
        TargetTest::SetUp();
        if (device_ == nullptr) GTEST_SKIP() << "no Vulkan device";
        lib = library();
        poisonGuard(true);
        ramWorker = std::make_unique<RenderWorker>(device_, "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
        state = std::make_unique<RendererState>(memory.bytes.data(), &miInterrupt, [](RendererState*) {}, memorySize);
        RendererState::External services;
        services.device = device_;
        services.framebufferGraphicsWorker = ramWorker.get();
        services.shaderLibrary = lib.get();
        services.emulatorConfig = &emulator;
        state->setup(services);
        state->setCurrentWorkload(&workload);
    }
    void TearDown() override {
        if (device_ != nullptr) {
            EXPECT_TRUE(guardIntact()) << "bytes past the memory image were written";
        }
        state.reset();
        ramWorker.reset();
        lib.reset();
        poisonGuard(false);
        TargetTest::TearDown();
    }

    // A 16-bit pair drawing rows [0, height) of the colour image at `address` (no draw calls:
    // the targets receive only what the memory image holds).
    void addPair(uint32_t address, uint32_t height, uint32_t depthAddress = 0, uint32_t imageWidth = width) {
        workload.addEntry(address, 0, 2, imageWidth, depthAddress);
        FramebufferPair& pair = workload.fbPairs[workload.fbPairCount - 1];
        pair.drawCallCount = 1;  // not an empty pair, so the next entry starts a new one
        pair.colorRect = FixedRect(0, 0, int32_t(width) * 4, int32_t(height) * 4);
        pair.drawRect = pair.colorRect;
        if (depthAddress != 0) {
            pair.depthWritten = 1;
            pair.depthRect = pair.colorRect;
        }
    }
    // Colours go back exactly as they came: no dither.
    void noDither(uint32_t address) {
        if (Framebuffer* fb = state->framebufferManager.get(address)) fb->addDitherCounts(0, 0, 0, 1);
    }
    void renderFrame() {
        state->renderFrameToRAM();
        workload.reset();
    }
    std::vector<uint8_t> rows(uint32_t address, uint32_t count) const { return memory.readConsole(address, count * rowBytes); }

    void poisonGuard(bool poisoned) {
#if defined(__SANITIZE_ADDRESS__)
        uint8_t* guard = memory.bytes.data() + memorySize;
        if (poisoned) {
            ASAN_POISON_MEMORY_REGION(guard, guardSize);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(guard, guardSize);
        }
#else
        (void)poisoned;
#endif
    }
    bool guardIntact() {
        poisonGuard(false);
        const bool intact = std::all_of(memory.bytes.begin() + memorySize, memory.bytes.end(), [](uint8_t b) { return b == guardByte; });
        poisonGuard(true);
        return intact;
    }

    // Walks `cases` random F3DEX2 lists (seed `seed`) whose full syncs submit their frames, and
    // submits whatever each list left behind. Every walk must end and every frame be submitted.
    void submitFuzzedLists(uint32_t seed, int cases) {
        Interpreter fuzzInterpreter;
        fuzzInterpreter.setState(state.get());
        GBI gbi;
        gbi.kind = GBIKindF3DEX2;
        builtInCommandSets().setupRDPCommands(gbi, true);
        builtInCommandSets().setupFamily[GBIKindF3DEX2](gbi);
        state->walkCommandBudget = 4096;

        kit::Fuzz fuzz(seed, cases);
        std::mt19937& random = fuzz.rng;
        gbitest::CorpusOptions options;
        options.memorySize = memorySize;
        options.opcodes = gbitest::opcodesOf(gbi);
        const uint64_t before = state->workloadCounter;
        for (int round = 0; round < fuzz.cases; round++) {
            SCOPED_TRACE(fuzz.at(round));
            for (uint32_t i = 0; i < 0x40000; i++) memory.bytes[0x40000 + i] = uint8_t(random());
            const uint32_t listAddress = 0x40000 + (random() % 0x30000 & ~7u);
            std::vector<uint32_t> commands = gbitest::randomCommands(random, 256, options);
            // Small images keep the frame quick: colour images at most 256 wide.
            for (size_t i = 0; i + 1 < commands.size(); i += 2) {
                if ((commands[i] >> 24) == 0xFF) commands[i] &= 0xFFFFF0FFu;
            }
            commands.insert(commands.end(), {0xE9000000u, 0u, 0xDF000000u, 0u});
            std::memcpy(memory.bytes.data() + listAddress, commands.data(), commands.size() * 4);
            // A list may load another microcode: every round starts under F3DEX2 again.
            fuzzInterpreter.currentGBI = &gbi;
            state->rsp->setGBI(&gbi);
            state->rsp->setSegment(random() % 16, gbitest::randomAddress(random, memorySize));
            taskStartWith<F3DEX2::reset>(state.get());
            fuzzInterpreter.processDisplayLists(listAddress, reinterpret_cast<DisplayListCursor>(memory.bytes.data() + listAddress));
            state->submitWorkload();  // whatever the list left behind
            ASSERT_TRUE(guardIntact()) << "bytes past the memory image were written";
        }
        EXPECT_GE(state->workloadCounter - before, uint64_t(fuzz.cases));
    }

    std::unique_ptr<ShaderLibrary> lib;
    std::unique_ptr<RenderWorker> ramWorker;
    // The memory image and its guard bytes; the state is told only of the image.
    struct GuardedImage : MemoryImage {
        GuardedImage() : MemoryImage(memorySize + guardSize) { std::fill(bytes.begin() + memorySize, bytes.end(), guardByte); }
        Prism::MemorySpan image() const { return {bytes.data(), 0, memorySize}; }
    } memory;
    uint32_t miInterrupt = 0;
    EmulatorConfiguration emulator;
    Workload workload;
    std::unique_ptr<RendererState> state;
};

TEST_F(RenderToRAMTest, TargetsLoadMissingRowsAndTheirContentsReturnToMemory) {
    const std::vector<uint8_t> picture = pictureBytes(width, 240);
    memory.writeConsole(colorAddress, picture);
    state->framebufferManager.getOrCreate(colorAddress, 2, width, 240);
    noDither(colorAddress);
    addPair(colorAddress, 240);
    renderFrame();
    Framebuffer* fb = state->framebufferManager.get(colorAddress);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->syncedRows, 240u);
    EXPECT_EQ(rows(colorAddress, 240), picture);

    // The target already holds every row: what the game wrote meanwhile is overwritten by what
    // the target holds when the frame is read back.
    memory.writeConsole(colorAddress, std::vector<uint8_t>(240 * rowBytes, 0xEE));
    addPair(colorAddress, 240);
    renderFrame();
    EXPECT_EQ(rows(colorAddress, 240), picture);

    // A taller pair grows the target, which then loads every row again.
    const std::vector<uint8_t> taller = pictureBytes(width, 480);
    std::vector<uint8_t> flipped(taller.rbegin(), taller.rend());
    memory.writeConsole(colorAddress, flipped);
    state->framebufferManager.getOrCreate(colorAddress, 2, width, 480);
    noDither(colorAddress);
    addPair(colorAddress, 480);
    renderFrame();
    EXPECT_EQ(state->framebufferManager.get(colorAddress)->syncedRows, 480u);
    EXPECT_EQ(rows(colorAddress, 480), flipped);
}

TEST_F(RenderToRAMTest, PairsWithoutDepthShareOneDummyDepthTargetThatOnlyGrows) {
    struct Step {
        uint32_t height;
        uint32_t targetHeight;
    };
    const Step steps[] = {{240, 240}, {480, 480}, {100, 480}};
    RenderTarget* first = nullptr;
    for (const Step& s : steps) {
        addPair(colorAddress, s.height);
        addPair(colorAddress + 0x80000, s.height);
        renderFrame();
        ASSERT_NE(state->dummyDepthTarget, nullptr) << s.height;
        if (first == nullptr) first = state->dummyDepthTarget.get();
        EXPECT_EQ(state->dummyDepthTarget.get(), first) << s.height;
        EXPECT_EQ(state->dummyDepthTarget->width, width) << s.height;
        EXPECT_GE(state->dummyDepthTarget->height, s.targetHeight) << s.height;
    }
    // A pair with a depth image uses its own target.
    const uint32_t before = state->dummyDepthTarget->height;
    addPair(colorAddress, 960, 0x00300000);
    renderFrame();
    EXPECT_EQ(state->dummyDepthTarget->height, before);
    RenderTarget* depth = state->renderTargetManager.get(RenderTargetKey(0x00300000, width, 2, RenderTarget::Depth));
    EXPECT_GE(depth->height, 960u);
}

TEST_F(RenderToRAMTest, WithoutGPUCopiesEveryPairBoundaryExecutesTheWorker) {
    struct Case {
        bool copyWithGPU;
        uint32_t pairs;
        uint32_t batches;
    };
    const Case cases[] = {{false, 3, 3}, {true, 3, 1}, {false, 1, 1}};
    for (const Case& c : cases) {
        emulator.framebuffer.copyWithGPU = c.copyWithGPU;
        for (uint32_t i = 0; i < c.pairs; i++) addPair(colorAddress + i * 0x40000, 240);
        const uint32_t before = state->renderToRAMBatches;
        renderFrame();
        EXPECT_EQ(state->renderToRAMBatches - before, c.batches) << c.copyWithGPU << " " << c.pairs;
    }
}

TEST_F(RenderToRAMTest, APairDrawingNothingGetsNoTargetAndNoReadback) {
    // Nothing drawn, or drawn into a colour image of no width (lists that draw before they set
    // a colour image): before, the second made a target of no width, which has no texture.
    const struct {
        const char* name;
        uint32_t imageWidth;
        bool drawn;
    } cases[] = {{"an empty drawn rectangle", width, false}, {"a colour image of no width", 0, true}};
    for (const auto& c : cases) {
        addPair(colorAddress, 240, 0, c.imageWidth);
        if (!c.drawn) workload.fbPairs[0].colorRect = FixedRect();
        memory.writeConsole(colorAddress, std::vector<uint8_t>(rowBytes, 0x5A));
        const uint32_t batches = state->renderToRAMBatches;
        renderFrame();
        EXPECT_EQ(state->framebufferManager.get(colorAddress), nullptr) << c.name;
        EXPECT_EQ(state->dummyDepthTarget, nullptr) << c.name;
        EXPECT_EQ(rows(colorAddress, 1), std::vector<uint8_t>(rowBytes, 0x5A)) << c.name;
        EXPECT_EQ(state->renderToRAMBatches - batches, 1u) << c.name;  // its operations still had their batch
    }
}

TEST_F(RenderToRAMTest, AReadbackReachingPastMemoryWritesOnlyTheRowsThatFit) {
    // Two and a half rows of the picture lie inside a memory image that ends exactly there.
    const uint32_t size = 0x4000;
    const uint32_t address = size - rowBytes * 5 / 2;
    std::vector<uint8_t> exact(size, 0xEE);
    Framebuffer fb;
    fb.addressStart = address;
    fb.siz = 2;
    fb.width = width;
    fb.height = 8;
    fb.addDitherCounts(0, 0, 0, 1);
    RenderTarget target(address, RenderTarget::Color, {}, false);
    target.resize(worker.get(), width, 8);
    target.clearColorTarget(worker.get());  // opaque black: 0x0001 in RGBA 5-5-5-1
    fb.queueReadback(worker.get(), &target, width, 0, 8, 0, 0, *lib);
    flush();
    fb.writeReadbackToRAM({exact.data(), 0, size}, width, 0, 8);
    MemoryImage after(size);
    after.bytes = exact;
    const std::vector<uint8_t> written = after.readConsole(address, 2 * rowBytes);
    for (uint32_t i = 0; i < written.size(); i += 2) {
        ASSERT_EQ(written[i], 0x00) << i;
        ASSERT_EQ(written[i + 1], 0x01) << i;
    }
    EXPECT_EQ(after.readConsole(address + 2 * rowBytes, rowBytes / 2), std::vector<uint8_t>(rowBytes / 2, 0xEE));
}

TEST_F(RenderToRAMTest, ACaptureAtScaleTwoReturnsOpaqueRGBA8OfTheRoundedSize) {
    // A uniform picture in a framebuffer's colour target at twice the native size.
    const uint16_t red = 0xF801;
    std::vector<uint8_t> picture;
    for (uint32_t i = 0; i < width * 240; i++) {
        picture.push_back(uint8_t(red >> 8));
        picture.push_back(uint8_t(red));
    }
    memory.writeConsole(colorAddress, picture);
    QueueSharedState shared;
    Framebuffer* fb = shared.framebufferManager.getOrCreate(colorAddress, 2, width, 240);
    RenderTarget* target = shared.renderTargetManager.get(RenderTargetKey(colorAddress, width, 2, RenderTarget::Color));
    target->resolutionScale = {2.0f, 2.0f, 0};
    target->resize(ramWorker.get(), 2 * width, 480);
    FramebufferTexturePool pool;
    ramWorker->commandList->begin();
    target->clearColorTarget(ramWorker.get());
    FramebufferTexture* texture = fb->uploadRAMToNewTexture(ramWorker.get(), pool, Framebuffer::ColorKind, 0, memory.image(), 0, 240, *lib);
    ASSERT_NE(texture, nullptr);
    target->copyFromTexture(ramWorker.get(), *texture, width, 240, 0, *lib);
    ramWorker->commandList->end();
    ramWorker->execute();
    ramWorker->wait();

    WorkloadQueue queue;
    queue.sharedState = &shared;
    queue.worker = ramWorker.get();
    queue.shaderLibrary = lib.get();
    struct Answer {
        std::vector<uint8_t> pixels;
        uint32_t width = 0, height = 0;
    };
    std::vector<Answer> answers;
    const float rects[][4] = {{10.25f, 20.0f, 30.25f, 30.0f}, {400.0f, 0.0f, 500.0f, 10.0f}};
    for (const auto& rect : rects) {
        FramebufferCaptureRequest request;
        request.address = colorAddress;
        std::copy(rect, rect + 4, request.rect);
        request.callback = [&answers](const uint8_t* pixels, uint32_t w, uint32_t h) {
            answers.push_back({pixels == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(pixels, pixels + size_t(w) * h * 4), w, h});
        };
        shared.captureRequests.push_back(std::move(request));
    }
    queue.serveCaptureRequests();
    ASSERT_EQ(answers.size(), 2u);
    // Left 20.5 and right 60.5 round away from zero: 21 to 61.
    EXPECT_EQ(answers[0].width, 40u);
    EXPECT_EQ(answers[0].height, 20u);
    ASSERT_EQ(answers[0].pixels.size(), 40u * 20u * 4u);
    for (size_t i = 0; i < answers[0].pixels.size(); i += 4) {
        ASSERT_EQ(answers[0].pixels[i + 0], 255) << i;
        ASSERT_EQ(answers[0].pixels[i + 1], 0) << i;
        ASSERT_EQ(answers[0].pixels[i + 2], 0) << i;
        ASSERT_EQ(answers[0].pixels[i + 3], 255) << i;
    }
    // Outside the target: no pixels, 0 x 0.
    EXPECT_TRUE(answers[1].pixels.empty());
    EXPECT_EQ(answers[1].width, 0u);
    EXPECT_EQ(answers[1].height, 0u);
}

// Random F3DEX2 lists whose full syncs submit their frames with rendering to RAM on (targets,
// memory rows, operations and read-backs; no draw recorder): every walk ends, every frame is
// rendered and read back, no validation message is raised, and nothing lands past the memory
// image (its guard bytes stay as they were; AddressSanitizer runs this too).
TEST_F(RenderToRAMTest, FuzzedListsAreSubmittedAndRenderedToRAM) {
    emulator.framebuffer.renderToRAM = true;
    WorkloadQueue queue;  // the ring alone
    state->ext.workloadQueue = &queue;
    state->setCurrentWorkload(&queue.writeWorkload());
    const size_t messages = validationErrors().size();
    submitFuzzedLists(4949, 30);
    EXPECT_GE(state->renderToRAMBatches, uint32_t(30));
    EXPECT_EQ(validationErrors().size(), messages);
}

// A seed and length at which random lists once failed (a tile copy read and written by one
// pass, which the validation layers reported). It runs without the sanitizers: the software
// device compiling pipelines through the sanitizer's allocator made it ten times slower there,
// and the short fuzz above covers memory faults under the sanitizers.
using RenderToRAMSeed77 = RenderToRAMTest;
TEST_F(RenderToRAMSeed77, FuzzedListsOfASeedThatOnceFailed) {
    emulator.framebuffer.renderToRAM = true;
    WorkloadQueue queue;
    state->ext.workloadQueue = &queue;
    state->setCurrentWorkload(&queue.writeWorkload());
    const size_t messages = validationErrors().size();
    submitFuzzedLists(77, 1774);
    EXPECT_EQ(validationErrors().size(), messages);
}

// Whole frames rendered to RAM through the framebuffer renderer, with the application's shader
// cache and uploaders: the pictures land in the memory image as console pixels. Each picture is
// also written as a PNG in the test's folder (render_to_ram_<case>.png).
// A pixel of the model's picture that coverage decides.
constexpr uint32_t kUnknown = 0xFFFFFFFFu;

// How long a capture may take to be answered: the workload thread serves it after the frames
// before it, whose pipelines a software device beside a full test run is slow to build.
constexpr auto kCaptureAnswered = std::chrono::minutes(5);

// What a capture of the colour image returned.
struct Capture {
    std::vector<uint8_t> pixels;  // RGBA8
    uint32_t width = 0, height = 0;
    double longestGPUTime = 0;    // of the workload thread's frames, milliseconds
    // Red, green and blue at (x, y).
    std::array<uint8_t, 3> at(uint32_t x, uint32_t y) const {
        const size_t i = (size_t(y) * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

struct RectFormat;

class RenderToRAMPixelsTest : public RenderToRAMTest {
protected:
    // The random lists of `seed` rendered to RAM with the state's draw recorder, then again
    // drawn by the workload thread: no crash, no validation message, nothing written past the
    // memory image.
    void drawFuzzedListsBothWays(uint32_t seed, int cases) {
        emulator.framebuffer.renderToRAM = true;
        const size_t messages = validationErrors().size();
        submitFuzzedLists(seed, cases);
        EXPECT_EQ(validationErrors().size(), messages) << "rendered to RAM, seed " << seed;
        if (HasFatalFailure()) return;

        startWorkloadThread();
        submitFuzzedLists(seed, cases);
        drawing->waitForProcessed(state->workloadCounter);
        stopWorkloadThread();
        EXPECT_EQ(validationErrors().size(), messages) << "drawn by the workload thread, seed " << seed;
    }
    static constexpr uint32_t textAt = 0x10000, dataAt = 0x20000, listAt = 0x8000, assetsAt = 0x30000;
    static constexpr uint32_t depthAddress = 0x00080000;

    void SetUp() override {
        TargetTest::SetUp();
        if (device_ == nullptr) GTEST_SKIP() << "no Vulkan device";
        lib = library();
        poisonGuard(true);
        ramWorker = std::make_unique<RenderWorker>(device_, "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
        cache = std::make_unique<ShaderCache>(1, 1, std::make_shared<DeviceRasterShaderBuilder>());
        cache->setup(device_, rhi::RenderShaderFormat::SPIRV, lib.get(), rhi::RenderMultisampling{});
        for (auto& u : uploaders) u = std::make_unique<BufferUploader>(device_);
        textureDirect = std::make_unique<RenderWorker>(device_, "Texture Direct", rhi::RenderCommandListType::DIRECT);
        textureCopy = std::make_unique<RenderWorker>(device_, "Texture Copy", rhi::RenderCommandListType::COPY);
        textures = std::make_unique<TextureCache>(textureDirect.get(), textureCopy.get(), 0, lib.get());
        state = std::make_unique<RendererState>(memory.bytes.data(), &miInterrupt, [](RendererState*) {}, memorySize);
        RendererState::External services;
        services.device = device_;
        services.framebufferGraphicsWorker = ramWorker.get();
        services.shaderLibrary = lib.get();
        services.shaderCache = cache.get();
        services.textureCache = textures.get();
        services.drawDataUploader = uploaders[0].get();
        services.transformsUploader = uploaders[1].get();
        services.tileParamsUploader = uploaders[2].get();
        services.workloadQueue = &queue;
        services.emulatorConfig = &emulator;
        emulator.framebuffer.renderToRAM = true;
        state->setup(services);
        state->shaderSubmission = [this](const ShaderDescription& d) { cache->submit(d); };
        ASSERT_NE(state->pairRecorder, nullptr);
        // Random microcode text and data, known to the database as F3DEX2.
        uint32_t seed = 49;
        for (uint32_t i = 0; i < 0x1000; i++) {
            seed = seed * 1664525u + 1013904223u;
            memory.bytes[textAt + i] = uint8_t(seed >> 24);
            memory.bytes[dataAt + i] = uint8_t(seed >> 16);
        }
        database.addTextSignature(0x1000, XXH3_64bits(memory.bytes.data() + textAt, 0x1000), {"F3DEX2.fifo 2.08"});
        database.addDataSignature(0x800, XXH3_64bits(memory.bytes.data() + dataAt, 0x800), {"F3DEX2.fifo 2.08"});
        interpreter = std::make_unique<Interpreter>(database, sets);
        interpreter->setState(state.get());
        state->rdp->setCommandTable();
    }
    void TearDown() override {
        if (drawing) drawing->stop();
        drawing.reset();
        for (auto& u : workloadUploaders) u.reset();
        workloadWorker.reset();
        if (cache) cache->cancelAndWait();
        interpreter.reset();
        state.reset();
        for (auto& u : uploaders) u.reset();
        cache.reset();
        textures.reset();
        textureCopy.reset();
        textureDirect.reset();
        RenderToRAMTest::TearDown();
    }

    // From here on frames are not rendered to RAM but drawn by a workload thread of their own
    // (`drawing`, with its own worker and uploaders) under the output settings of `shared`.
    void startWorkloadThread() {
        emulator.framebuffer.renderToRAM = false;
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
        shared.userConfig.idleWorkActive = false;
        workloadWorker = std::make_unique<RenderWorker>(device_, "Workload Graphics", rhi::RenderCommandListType::DIRECT);
        BufferUploader* raw[3];
        for (int i = 0; i < 3; i++) {
            workloadUploaders[i] = std::make_unique<BufferUploader>(device_);
            raw[i] = workloadUploaders[i].get();
        }
        drawing = std::make_unique<WorkloadQueue>();
        drawing->setup(device_, workloadWorker.get(), raw, nullptr, &shared, cache.get(), nullptr, lib.get(),
                       UserConfiguration::GraphicsAPI::Vulkan);
        state->ext.workloadQueue = drawing.get();
        state->setCurrentWorkload(&drawing->writeWorkload());
    }
    // Stops the thread; the state goes back to the fixture's ring.
    void stopWorkloadThread() {
        drawing->stop();
        state->ext.workloadQueue = &queue;
        state->setCurrentWorkload(&queue.writeWorkload());
    }

    // Console pixel (x, y) of a 320-wide 16-bit image at `address`.
    uint16_t pixel(uint32_t address, uint32_t x, uint32_t y) const {
        const std::vector<uint8_t> b = memory.readConsole(address + (y * width + x) * 2, 2);
        return uint16_t(b[0] << 8 | b[1]);
    }
    void writePicture(const std::string& name, uint32_t address, uint32_t height) const {
        std::vector<uint32_t> rgb;
        for (uint32_t y = 0; y < height; y++) {
            for (uint32_t x = 0; x < width; x++) {
                const uint16_t p = pixel(address, x, y);
                uint32_t texel = 0;
                for (uint32_t c = 0; c < 3; c++) texel |= ((p >> (11u - 5u * c)) & 31u) << 3 << (8 * c);
                rgb.push_back(texel);
            }
        }
        testkit::writePicture("render_to_ram_" + name + ".png", rgb.data(), width, height, 1, true);
    }
    void half(uint32_t address, int16_t v) { records::half(memory.bytes.data(), address, v); }
    void words(uint32_t address, std::initializer_list<uint32_t> values) { records::words(memory.bytes.data(), address, values); }
    void fixedMatrix(uint32_t address, const float (&m)[4][4]) { records::fixedMatrix(memory.bytes.data(), address, m); }
    void vertex(uint32_t address, int16_t x, int16_t y, int16_t s, int16_t t, uint32_t rgba) {
        records::vertex(memory.bytes.data(), address, x, y, 0, s, t, rgba);
    }

    // The frame: the camera 10 units back, a full-screen viewport, a fill rectangle of kFill over
    // the whole 320 x 240 picture, then one triangle of shade kShade, depth compared and written,
    // with corners at screen (80, 180), (240, 180) and (160, 60); the depth image starts at the
    // far plane. `more` commands follow the triangle; the full sync submits the frame.
    void drawTriangleFrame(std::initializer_list<uint32_t> more = {});
    // The same, then the depth image as a colour image with a fill rectangle of kFill at its
    // lower-left corner, (0, 232)-(7, 239): the image is 240 rows tall in both roles.
    void drawTriangleThenDepthAsColour();

    // The workload thread drawing the state's frames (rendering to RAM off) at `scale`.
    struct Drawing {
        QueueSharedState shared;
        std::unique_ptr<RenderWorker> worker;
        std::unique_ptr<BufferUploader> uploaders[3];
        WorkloadQueue queue;  // stopped before the worker and uploaders go
    };
    std::unique_ptr<Drawing> startDrawing(double scale, double aspect = 0.0) {
        emulator.framebuffer.renderToRAM = false;
        auto d = std::make_unique<Drawing>();
        if (aspect > 0.0) {
            d->shared.userConfig.aspectRatio = UserConfiguration::AspectRatio::Manual;
            d->shared.userConfig.aspectTarget = aspect;
        }
        d->shared.userConfig.resolution = UserConfiguration::Resolution::Manual;
        d->shared.userConfig.resolutionMultiplier = scale;
        d->shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
        d->shared.userConfig.idleWorkActive = false;
        d->worker = std::make_unique<RenderWorker>(device_, "Workload Graphics", rhi::RenderCommandListType::DIRECT);
        BufferUploader* raw[3];
        for (int i = 0; i < 3; i++) {
            d->uploaders[i] = std::make_unique<BufferUploader>(device_);
            raw[i] = d->uploaders[i].get();
        }
        d->queue.setup(device_, d->worker.get(), raw, nullptr, &d->shared, cache.get(), nullptr, lib.get(),
                       UserConfiguration::GraphicsAPI::Vulkan);
        state->ext.workloadQueue = &d->queue;
        state->setCurrentWorkload(&d->queue.writeWorkload());
        return d;
    }
    void stopDrawing(Drawing& d) {
        d.queue.stop();
        state->ext.workloadQueue = &queue;
        state->setCurrentWorkload(&queue.writeWorkload());
    }
    // The whole 320 x 240 picture at `address`, asked for with the next (empty) frame, which the
    // thread serves before it draws that frame: after the frames submitted before.
    Capture capture(Drawing& d, uint32_t address) {
        std::promise<Capture> answered;
        {
            std::lock_guard lock(d.shared.captureMutex);
            FramebufferCaptureRequest request;
            request.address = address;
            request.rect[2] = 320.0f;
            request.rect[3] = 240.0f;
            request.callback = [&answered](const uint8_t* pixels, uint32_t w, uint32_t h) {
                Capture a{pixels == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(pixels, pixels + size_t(w) * h * 4), w, h};
                answered.set_value(std::move(a));
            };
            d.shared.captureRequests.push_back(std::move(request));
        }
        state->submitWorkload();
        auto future = answered.get_future();
        if (future.wait_for(kCaptureAnswered) != std::future_status::ready) {
            ADD_FAILURE() << "no capture";
            return {};
        }
        return future.get();
    }

    // Once the thread has drawn the frames submitted so far: the capture of `address`, the thread
    // stopped, and the picture written as `picture`.
    Capture drawnCapture(Drawing& d, uint32_t address, const std::string& picture) {
        d.queue.waitForProcessed(state->workloadCounter);
        Capture a = capture(d, address);
        stopDrawing(d);
        if (a.pixels.size() == size_t(a.width) * a.height * 4 && !a.pixels.empty()) {
            std::vector<uint32_t> rgb(size_t(a.width) * a.height);
            std::memcpy(rgb.data(), a.pixels.data(), a.pixels.size());
            testkit::writePicture(picture, rgb.data(), a.width, a.height, 1, true);
        }
        return a;
    }

    // The same camera, viewport and corners with a list of this fixture's own: a fill rectangle
    // of kFill over the whole 320 x 240 picture (unless `fill` is off), then one triangle of
    // shade kShade or, `textured`, of the texture (see texel) loaded as one block into texture
    // memory and sampled point by point with wrapping, its texel (x - 80, y - 60) a quarter
    // texel right and down of the centre of screen pixel (x, y).
    void drawOwnFrame(bool textured, bool fill = true);
    // The 32 x 32 RGBA 5551 texture the textured triangle samples: red = column, green = row,
    // blue = column xor row, opaque.
    static uint16_t texel(uint32_t x, uint32_t y) {
        x &= 31u;
        y &= 31u;
        return uint16_t(x << 11 | y << 6 | ((x ^ y) & 31u) << 1 | 1u);
    }
    // What the raster model draws for the frame's one triangle (RGBA8, red in the low byte) at
    // the pixels well inside it, the fill colour well outside, and kUnknown within a pixel and
    // a half of an edge, where coverage decides. The draw's parameters, tiles and texture
    // descriptors are the submitted workload's; the decoded texture is the model's decode of
    // texture memory as the frame left it.
    std::vector<uint32_t> modelPicture(const Workload& w, uint32_t fillRGBA8) const;
    // The raster model's record of one draw call of a frame: its words, parameters, tiles and
    // texture descriptors as submitted, its textures the model's decode of texture memory as
    // the frame left it.
    rastermodel::Draw modelDraw(const Workload& w, const DrawCall& call) const;
    // A list of the fixture's own under F3DEX2: segment 6 at the assets, a 320-wide colour image
    // of `siz` at colorAddress, the depth image, a 320 x 240 scissor, no dither, then `body`;
    // a full sync submits the frame.
    void runOwnList(const std::vector<uint32_t>& body, uint32_t siz = 2);
    // The texture of a format in memory and the list that loads it and draws the sixteen
    // rectangles of the texture-rectangle test; what the model draws for them.
    std::vector<uint32_t> rectangleList(const RectFormat& format);
    std::vector<uint32_t> modelRectangles(const Workload& w) const;

public:
    // What the workload-thread helper reaches of the fixture.
    struct Access {
        explicit Access(RenderToRAMPixelsTest& test) : test(test) {}
        EmulatorConfiguration& emulator() { return test.emulator; }
        RendererState& state() { return *test.state; }
        ShaderCache* shaderCache() { return test.cache.get(); }
        TextureCache* textureCache() { return test.textures.get(); }
        ShaderLibrary* library() { return test.lib.get(); }
        RenderToRAMPixelsTest& test;
    };

protected:
    std::unique_ptr<ShaderCache> cache;
    std::unique_ptr<RenderWorker> textureDirect, textureCopy;
    std::unique_ptr<TextureCache> textures;
    std::unique_ptr<BufferUploader> uploaders[3];
    WorkloadQueue queue;  // the ring alone
    QueueSharedState shared;
    std::unique_ptr<RenderWorker> workloadWorker;
    std::unique_ptr<BufferUploader> workloadUploaders[3];
    std::unique_ptr<WorkloadQueue> drawing;
    GBIDatabase database = GBIDatabase::builtIn();
    GBICommandSets sets = builtInCommandSets();
    std::unique_ptr<Interpreter> interpreter;
};
// The frames drawn by the workload thread and the pixels the console draws its own way are
// suites of their own: each suite is one CTest entry, its cases in one process, and a machine
// busy with other work took ten minutes for all of them in one.
using RenderToRAMWorkloadPixelsTest = RenderToRAMPixelsTest;
using RenderToRAMConsolePixelsTest = RenderToRAMPixelsTest;

constexpr uint16_t kFill = 0x07C1;        // green, RGBA 5551
constexpr uint32_t kShade = 0xC0408020u;  // RGBA8 (192, 64, 128)
constexpr uint16_t kShade5551 = 0xC221;   // the same in RGBA 5551

void RenderToRAMPixelsTest::drawTriangleFrame(std::initializer_list<uint32_t> more) {
    // The depth image starts at the far plane.
    std::vector<uint8_t> far;
    for (uint32_t i = 0; i < width * 240; i++) far.insert(far.end(), {0xFF, 0xFC});
    memory.writeConsole(depthAddress, far);
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    // Screen corners (80, 180), (240, 180) and (160, 60); the triangle compares and writes depth.
    uint32_t next = triangle_frame::writeFrame(memory.bytes.data(), {assetsAt, listAt, colorAddress, depthAddress}, kFill, kShade, true);
    for (uint32_t word : more) {
        records::words(memory.bytes.data(), next, {word});
        next += 4;
    }
    triangle_frame::endFrame(memory.bytes.data(), next);
    interpreter->processDisplayLists(listAt, reinterpret_cast<DisplayListCursor>(memory.bytes.data() + listAt));
}

void RenderToRAMPixelsTest::drawTriangleThenDepthAsColour() {
    drawTriangleFrame({
        0xFE000000, 0x00300000,    // another depth image, so that this is a colour pair
        0xFF10013F, depthAddress,  // colour image: the depth image
        0xE3000A01, 0x00300000,    // fill cycle
        0xF7000000, uint32_t(kFill) << 16 | kFill,
        0xF601C3BC, 0x000003A0,    // fill rectangle (0, 232)-(7, 239)
    });
}

void RenderToRAMPixelsTest::drawOwnFrame(bool textured, bool fill) {
    static constexpr float modelview[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -10, 1}};
    static constexpr float lens[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -2, 0}};
    static constexpr uint32_t textureAt = 0x34000;
    fixedMatrix(assetsAt, modelview);
    fixedMatrix(assetsAt + 0x40, lens);
    const int16_t vp[8] = {640, 480, 511, 0, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) half(assetsAt + 0x80 + 2 * i, vp[i]);
    // Screen corners (80, 180), (240, 180) and (160, 60); texture coordinates (10.5) are the
    // screen position less (80, 60), plus a quarter texel.
    vertex(assetsAt + 0x100, -5, -5, 0 * 32 + 8, 120 * 32 + 8, kShade);
    vertex(assetsAt + 0x110, 5, -5, 160 * 32 + 8, 120 * 32 + 8, kShade);
    vertex(assetsAt + 0x120, 0, 5, 80 * 32 + 8, 0 * 32 + 8, kShade);
    // The depth image starts at the far plane.
    std::vector<uint8_t> far;
    for (uint32_t i = 0; i < width * 240; i++) far.insert(far.end(), {0xFF, 0xFC});
    memory.writeConsole(depthAddress, far);
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < 32; y++) {
        for (uint32_t x = 0; x < 32; x++) texels.insert(texels.end(), {uint8_t(texel(x, y) >> 8), uint8_t(texel(x, y))});
    }
    memory.writeConsole(textureAt, texels);
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    std::vector<uint32_t> list = {
        0xDB060018, assetsAt,        // segment 6
        0xFF10013F, colorAddress,    // colour image 320 wide, 16-bit
        0xFE000000, depthAddress,    // depth image
        0xED000000, 0x005003C0,      // scissor 320 x 240
        0xE3001803, 0x000000F0,      // no colour or alpha dither
    };
    if (fill) {
        list.insert(list.end(), {
            0xE3000A01, 0x00300000,  // fill cycle
            0xF7000000, uint32_t(kFill) << 16 | kFill,
            0xF64FC3BC, 0x00000000,  // fill rectangle (0, 0)-(319, 239)
        });
    }
    list.insert(list.end(), {0xE3000A01, 0x00000000});  // one cycle
    if (textured) {
        list.insert(list.end(), {
            0xD7000002, 0xFFFFFFFF,  // texture on, tile 0, scale 1
            0xFD100000, textureAt,   // texture image, 16-bit
            0xF5100000, 0x07000000,  // load tile 7 at TMEM 0
            0xF3000000, 0x073FF100,  // load block: 1024 texels, 8 words a row
            0xF5101000, 0x00014050,  // tile 0: RGBA 16-bit, 8 words a row, wrap 32 x 32
            0xF2000000, 0x0007C07C,  // tile 0 size 32 x 32
            0xFCFFFFFF, 0xFFFCF279,  // combine: texel 0
        });
    } else {
        list.insert(list.end(), {0xFCFFFFFF, 0xFFFE793C});  // combine: shade
    }
    list.insert(list.end(), {
        0xE200001C, 0x0F0A4030,      // opaque surface, depth compared and written
        0xD9FFFFFF, 0x00200005,      // shade, smooth, depth buffer
        0xDA380007, 0x06000040,      // projection, loaded
        0xDA380003, 0x06000000,      // modelview, loaded
        0xDC080008, 0x06000080,      // viewport
        0x01003006, 0x06000100,      // vertices 0-2
        0x05000204, 0x00000000,      // triangle (0, 1, 2)
        0xE9000000, 0x00000000,      // full sync
        0xDF000000, 0x00000000,
    });
    for (size_t i = 0; i < list.size(); i++) words(listAt + uint32_t(i) * 4, {list[i]});
    interpreter->processDisplayLists(listAt, reinterpret_cast<DisplayListCursor>(memory.bytes.data() + listAt));
}

// The draw calls of the frame's pairs, in the order they were drawn.
std::vector<const DrawCall*> drawCallsOf(const Workload& w) {
    std::vector<const DrawCall*> calls;
    for (uint32_t p = 0; p < w.fbPairCount; p++) {
        const FramebufferPair& pair = w.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t c = 0; c < projection.drawCallCount; c++) calls.push_back(&projection.drawCalls[c]);
        }
    }
    return calls;
}

rastermodel::Draw RenderToRAMPixelsTest::modelDraw(const Workload& w, const DrawCall& call) const {
    rastermodel::Draw draw;
    std::memcpy(&draw.rp, &call.shaderDescription, sizeof(draw.rp));
    draw.params = w.rdpParams.at(call.callIndex);
    for (uint32_t t = 0; t < call.tileCount; t++) {
        draw.rdpTiles.push_back(w.rdpTiles.at(call.tileIndex + t));
        draw.gpuTiles.push_back(w.gpuTiles.at(call.tileIndex + t));
    }
    draw.fb.resolutionScale = {1.0f, 1.0f};
    // Every texture index the tiles name holds texture memory and its decode by the tile.
    for (const GPUTile& g : draw.gpuTiles) {
        const size_t index = g.textureIndex;
        if (draw.tmem.size() <= index) draw.tmem.resize(index + 1);
        if (draw.images.size() <= index) draw.images.resize(index + 1);
        std::memcpy(draw.tmem[index].data(), state->rdp->tmem, 4096);
    }
    const uint32_t tlut = draw.rp.omH & 0xC000u;
    for (size_t t = 0; t < draw.gpuTiles.size(); t++) {
        const RDPTile& tile = draw.rdpTiles[t];
        rastermodel::Image& image = draw.images[draw.gpuTiles[t].textureIndex];
        image.width = uint32_t(draw.gpuTiles[t].textureDimensions.x);
        image.height = uint32_t(draw.gpuTiles[t].textureDimensions.y);
        image.texels.clear();
        for (uint32_t y = 0; y < image.height; y++) {
            for (uint32_t x = 0; x < image.width; x++) {
                const auto c = rastermodel::decodeTMEMTexel(state->rdp->tmem, tile.fmt, tile.siz, tile.address, tile.stride, tlut,
                                                            tile.palette, x, y);
                image.texels.push_back(c[0] | c[1] << 8 | c[2] << 16 | c[3] << 24);
            }
        }
    }
    return draw;
}

std::vector<uint32_t> RenderToRAMPixelsTest::modelPicture(const Workload& w, uint32_t fillRGBA8) const {
    // The frame's last draw: the triangle (the fill rectangle comes before it).
    const DrawCall* triangle = nullptr;
    for (const DrawCall* call : drawCallsOf(w)) {
        if (call->triangleCount != 0) triangle = call;
    }
    if (triangle == nullptr) {
        ADD_FAILURE() << "the frame has no triangle";
        return {};
    }
    const rastermodel::Draw draw = modelDraw(w, *triangle);
    const rastermodel::PipelineState pipeline = rastermodel::pipelineState(draw.rp);
    // Signed distances (pixels) of a point from the three edges, positive inside.
    const float corners[3][2] = {{80, 180}, {240, 180}, {160, 60}};
    auto distance = [&](float x, float y) {
        float least = 1e9f;
        for (int e = 0; e < 3; e++) {
            const float* a = corners[e];
            const float* b = corners[(e + 1) % 3];
            const float dx = b[0] - a[0], dy = b[1] - a[1];
            least = std::min(least, ((x - a[0]) * dy - (y - a[1]) * dx) / std::sqrt(dx * dx + dy * dy));
        }
        return least;
    };
    std::vector<uint32_t> picture(size_t(width) * 240, kUnknown);
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            const float d = distance(cx, cy);
            if (d <= -1.5f) {
                picture[size_t(y) * width + x] = fillRGBA8;
            } else if (d >= 1.5f) {
                rastermodel::Fragment f;
                f.x = cx;
                f.y = cy;
                f.u = cx - 80.0f + 0.25f;
                f.v = cy - 60.0f + 0.25f;
                f.dudx = 1.0f;
                f.dvdy = 1.0f;
                f.smooth = {192 / 255.0f, 64 / 255.0f, 128 / 255.0f, 32 / 255.0f};
                f.flat = f.smooth;
                const rastermodel::PixelResult result = rastermodel::shade(draw, f);
                EXPECT_TRUE(result.written && result.exact) << x << ", " << y;
                picture[size_t(y) * width + x] = rastermodel::blendInto(pipeline, result, fillRGBA8);
            }
        }
    }
    return picture;
}

TEST_F(RenderToRAMPixelsTest, TheDummyWorkloadFillsTheImageWithTheFillColour) {
    state->rdp->setFillColor(uint32_t(kFill) << 16 | kFill);
    memory.writeConsole(colorAddress, std::vector<uint8_t>(240 * rowBytes, 0x5A));
    state->renderDummyWorkload(colorAddress);
    writePicture("dummy", colorAddress, 240);
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < width; x++) ASSERT_EQ(pixel(colorAddress, x, y), kFill) << x << ", " << y;
    }
    // Only the image: the row after it is untouched.
    EXPECT_EQ(memory.readConsole(colorAddress + 240 * rowBytes, 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(queue.workloads[0].id, 1u);
    EXPECT_EQ(miInterrupt, 0u);  // no interrupt on this path
}

TEST_F(RenderToRAMPixelsTest, AnF3DEX2TriangleLandsInMemoryWithItsDepth) {
    drawTriangleFrame();
    writePicture("triangle", colorAddress, 240);
    ASSERT_EQ(state->workloadCounter, 1u);

    // Inside the triangle its colour and a nearer depth; outside the fill colour and the far
    // plane.
    struct Point {
        uint32_t x, y;
        bool inside;
    };
    const Point points[] = {{160, 140, true}, {120, 170, true}, {200, 170, true}, {160, 80, true}, {5, 5, false}, {315, 235, false}, {60, 170, false},
                            {260, 100, false}};
    for (const Point& p : points) {
        EXPECT_EQ(pixel(colorAddress, p.x, p.y), p.inside ? kShade5551 : kFill) << p.x << ", " << p.y;
        if (p.inside) {
            EXPECT_LT(pixel(depthAddress, p.x, p.y), 0xFFFC) << p.x << ", " << p.y;
        } else {
            EXPECT_EQ(pixel(depthAddress, p.x, p.y), 0xFFFC) << p.x << ", " << p.y;
        }
    }
}

// Without rendering to RAM: the workload thread (real threads, its own worker and uploaders,
// the fixture's texture cache) draws the frames `drawFrame` submits at `scale`, then a capture
// of the 320 x `rows` colour image asked for with the next (empty) frame returns its pixels.
// `drawn` sees the first workload once the thread has drawn it.
Capture captureFromWorkloadThread(RenderToRAMPixelsTest& test, rhi::RenderDevice* device, double scale, uint32_t rows,
                                  const std::function<void()>& drawFrame,
                                  const std::function<void(const Workload&)>& drawn = nullptr);

// A list that sets a depth image and draws before it sets any colour image draws into a colour
// image of no width: nothing is drawn or written back, in both ways frames are drawn (before, a target of no width was made,
// which has no texture, and recording into it crashed).
TEST_F(RenderToRAMPixelsTest, AListDrawingBeforeAnyColourImageDrawsNothing) {
    const std::vector<uint8_t> pattern(rowBytes, 0x5A);
    memory.writeConsole(0, pattern);
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    records::words(memory.bytes.data(), listAt, {
        0xFE000000, depthAddress,  // a depth image, but no colour image
        0xED000000, 0x005003C0,  // scissor 320 x 240
        0xE3000A01, 0x00300000,  // fill cycle
        0xF7000000, uint32_t(kFill) << 16 | kFill,
        0xF64FC3BC, 0x00000000,  // fill rectangle (0, 0)-(319, 239)
        0xE9000000, 0x00000000,  // full sync
        0xDF000000, 0x00000000,
    });
    const size_t messages = validationErrors().size();
    interpreter->processDisplayLists(listAt, reinterpret_cast<DisplayListCursor>(memory.bytes.data() + listAt));
    ASSERT_EQ(state->workloadCounter, 1u);
    EXPECT_EQ(memory.readConsole(0, rowBytes), pattern);

    startWorkloadThread();
    interpreter->processDisplayLists(listAt, reinterpret_cast<DisplayListCursor>(memory.bytes.data() + listAt));
    drawing->waitForProcessed(state->workloadCounter);
    stopWorkloadThread();
    EXPECT_EQ(drawing->processedId, state->workloadCounter);
    EXPECT_EQ(validationErrors().size(), messages);
}

// A depth image used as a colour image later in the same frame: read back as colour, it holds the
// depth words the triangle wrote, pixel for pixel those a frame without the second image leaves,
// with the second image's own drawing over them.
TEST_F(RenderToRAMPixelsTest, ADepthImageUsedAsColourStartsFromItsDepthTarget) {
    drawTriangleFrame();
    const std::vector<uint8_t> depthWords = memory.readConsole(depthAddress, 240 * rowBytes);
    ASSERT_LT(pixel(depthAddress, 160, 140), 0xFFFC) << "the triangle wrote depth";

    // The same frame again, then the depth image as a colour image.
    drawTriangleThenDepthAsColour();
    writePicture("depth_as_colour", depthAddress, 240);
    uint32_t differing = 0;
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const size_t at = (size_t(y) * width + x) * 2;
            const uint16_t expected = x < 8 && y >= 232 ? kFill : uint16_t(depthWords[at] << 8 | depthWords[at + 1]);
            if (pixel(depthAddress, x, y) != expected && differing++ < 8) {
                ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << pixel(depthAddress, x, y) << " instead of " << expected;
            }
        }
    }
    EXPECT_EQ(differing, 0u);
}

// A later pair of the frame that keeps the depth image tests against the depth the earlier pair
// drew, not against memory, where that depth lands only when the frame's pairs have run. The
// second frame's first pair draws the triangle, the second pair the same triangle two units
// farther back (smaller, wholly behind the first) into another colour image, where it stays
// hidden. The first frame makes both images known (its triangle off screen, its second pair a fill
// only), so that in the second both pairs run in one batch: a new image starts a batch of its own.
TEST_F(RenderToRAMPixelsTest, ALaterPairTestsDepthAgainstWhatTheEarlierPairDrew) {
    constexpr uint32_t otherColor = 0x00200000;
    static constexpr float offScreen[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {100, 0, -10, 1}};
    static constexpr float fartherBack[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -12, 1}};
    std::vector<uint8_t> far;
    for (uint32_t i = 0; i < width * 240; i++) far.insert(far.end(), {0xFF, 0xFC});
    memory.writeConsole(depthAddress, far);
    fixedMatrix(assetsAt + 0x140, fartherBack);
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    for (int frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        uint32_t next = triangle_frame::writeFrame(memory.bytes.data(), {assetsAt, listAt, colorAddress, depthAddress}, kFill,
                                                   kShade, true);
        if (frame == 0) fixedMatrix(assetsAt, offScreen);
        words(next, {
            0xFF10013F, otherColor,  // another colour image; the same depth image
            0xE3000A01, 0x00300000,  // fill cycle
            0xF7000000, uint32_t(kFill) << 16 | kFill,
            0xF64FC3BC, 0x00000000,  // fill rectangle (0, 0)-(319, 239)
        });
        next += 8 * 4;
        if (frame == 1) {
            words(next, {
                0xE3000A01, 0x00000000,  // one cycle: the first triangle's modes, depth compared and written
                0xDA380003, 0x06000140,  // modelview, loaded: two units farther back
                0x01003006, 0x06000100,  // vertices 0-2
                0x05000204, 0x00000000,  // triangle (0, 1, 2)
            });
            next += 8 * 4;
        }
        triangle_frame::endFrame(memory.bytes.data(), next);
        const uint32_t batches = state->renderToRAMBatches;
        interpreter->processDisplayLists(listAt, reinterpret_cast<DisplayListCursor>(memory.bytes.data() + listAt));
        EXPECT_EQ(state->renderToRAMBatches - batches, frame == 0 ? 2u : 1u);
        EXPECT_EQ(pixel(colorAddress, 160, 140), frame == 0 ? kFill : kShade5551) << "the first triangle";
        uint32_t drawn = 0;
        for (uint32_t y = 0; y < 240; y++) {
            for (uint32_t x = 0; x < width; x++) drawn += pixel(otherColor, x, y) != kFill;
        }
        EXPECT_EQ(drawn, 0u) << "pixels of the farther triangle drawn in front of the nearer one";
    }
    writePicture("later_pair_behind", otherColor, 240);
}

// Without rendering to RAM the workload thread draws the frame at the output's scale; a capture
// of the colour image asked for with the next frame returns its pixels as opaque RGBA8.
TEST_F(RenderToRAMWorkloadPixelsTest, TheWorkloadThreadDrawsTheFrameAndACaptureReturnsItAtScaleTwo) {
    const Capture a = captureFromWorkloadThread(*this, device_, 2.0, 240, [this] { drawTriangleFrame(); });
    // The frame was timed on the GPU.
    EXPECT_GT(a.longestGPUTime, 0.0);
    ASSERT_EQ(a.width, 640u);
    ASSERT_EQ(a.height, 480u);
    ASSERT_EQ(a.pixels.size(), 640u * 480u * 4u);
    std::vector<uint32_t> rgb(640 * 480);
    for (size_t i = 0; i < a.pixels.size(); i += 4) ASSERT_EQ(a.pixels[i + 3], 255) << i;
    std::memcpy(rgb.data(), a.pixels.data(), a.pixels.size());
    testkit::writePicture("render_to_ram_workload_capture.png", rgb.data(), 640, 480, 1, true);
    // Triangle corners at twice (80, 180), (240, 180) and (160, 60).
    for (auto [x, y] : {std::pair{320u, 280u}, std::pair{240u, 340u}, std::pair{400u, 340u}}) {
        EXPECT_EQ(a.at(x, y), (std::array<uint8_t, 3>{192, 64, 128})) << x << ", " << y;
    }
    for (auto [x, y] : {std::pair{8u, 8u}, std::pair{630u, 470u}, std::pair{100u, 340u}}) {
        EXPECT_EQ(a.at(x, y), (std::array<uint8_t, 3>{0, 255, 0})) << x << ", " << y;
    }
}

// RGBA8 (red in the low byte) of an RGBA 5551 console pixel, each channel widened by
// repeating its high bits.
uint32_t widened(uint16_t p) {
    auto channel = [&](uint32_t shift) {
        const uint32_t c = (p >> shift) & 31u;
        return c << 3 | c >> 2;
    };
    return channel(11) | channel(6) << 8 | channel(1) << 16 | ((p & 1u) != 0 ? 0xFF000000u : 0u);
}

// The model's picture against a drawn one, pixel by pixel where the model knows the answer:
// the number of pixels that differ (the first few are reported).
template <typename Drawn>
uint32_t differences(const std::vector<uint32_t>& model, Drawn drawn) {
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const uint32_t expected = model[size_t(y) * width + x];
            if (expected == kUnknown) continue;
            const uint32_t got = drawn(x, y);
            if ((got & 0xFFFFFFu) == (expected & 0xFFFFFFu)) continue;
            if (wrong++ < 8) ADD_FAILURE() << "(" << x << ", " << y << "): drawn " << std::hex << got << ", model " << expected;
        }
    }
    return wrong;
}

// A textured triangle: its texture goes through the frame's texture-memory load to the texture
// cache, which uploads and decodes it; rendering to RAM at scale 1 draws it with the cache's
// texture, and every pixel well inside or outside it is what the raster model gives.
TEST_F(RenderToRAMPixelsTest, ATexturedTriangleRenderedToRAMIsWhatTheRasterModelDraws) {
    drawOwnFrame(true);
    writePicture("textured", colorAddress, 240);
    const Workload& w = queue.workloads[0];
    const std::vector<uint32_t> model = modelPicture(w, widened(kFill));
    // The model samples the texture as the console does: texel (x - 80, y - 60).
    for (auto [x, y] : {std::pair{160u, 140u}, std::pair{100u, 170u}, std::pair{230u, 175u}, std::pair{160u, 65u}}) {
        EXPECT_EQ(model[size_t(y) * width + x] & 0xFFFFFFu, widened(texel(x - 80, y - 60)) & 0xFFFFFFu) << x << ", " << y;
    }
    // Colour channels of the 5551 pixels widened; the coverage bit is not the model's.
    EXPECT_EQ(differences(model, [&](uint32_t x, uint32_t y) { return widened(pixel(colorAddress, x, y) | 1u); }), 0u);
    // The tile sampled a texture the cache made from texture memory, decoded.
    bool cached = false;
    for (const DrawCallTile& tile : w.drawCallTiles) {
        if (!tile.valid || tile.fromFramebuffer) continue;
        std::lock_guard lock(textures->textureMapMutex);
        auto found = textures->textureMap.hashMap.find(tile.textureHash);
        cached = found != textures->textureMap.hashMap.end() && textures->textureMap.textures[found->second]->texture != nullptr;
    }
    EXPECT_TRUE(cached);
    // The frame's hold on the cache's textures ends with its submission.
    std::lock_guard lock(textures->textureMapMutex);
    EXPECT_EQ(textures->lockCounter, 0);
}

// The same frame drawn by the workload thread at scale 1 and captured.
TEST_F(RenderToRAMWorkloadPixelsTest, ATexturedTriangleDrawnByTheWorkloadThreadIsWhatTheRasterModelDraws) {
    std::vector<uint32_t> model;
    const Capture a = captureFromWorkloadThread(
        *this, device_, 1.0, 240, [this] { drawOwnFrame(true); },
        [&](const Workload& w) { model = modelPicture(w, widened(kFill)); });
    ASSERT_EQ(a.width, width);
    ASSERT_EQ(a.height, 240u);
    std::vector<uint32_t> rgba(size_t(width) * 240);
    std::memcpy(rgba.data(), a.pixels.data(), a.pixels.size());
    testkit::writePicture("render_to_ram_workload_textured.png", rgba.data(), width, 240, 1, true);
    EXPECT_EQ(differences(model, [&](uint32_t x, uint32_t y) { return rgba[size_t(y) * width + x]; }), 0u);
}

// Without rendering to RAM the workload thread's target of a framebuffer starts from what its
// memory holds: a picture there stays under a triangle drawn over it without a clear.
TEST_F(RenderToRAMWorkloadPixelsTest, TheWorkloadThreadDrawsOverThePictureTheFramebufferMemoryHolds) {
    auto old = [](uint32_t x, uint32_t y) { return uint16_t(((x / 4) & 31u) << 11 | ((y / 4) & 31u) << 6 | 10u << 1 | 1u); };
    std::vector<uint8_t> picture;
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < width; x++) picture.insert(picture.end(), {uint8_t(old(x, y) >> 8), uint8_t(old(x, y))});
    }
    memory.writeConsole(colorAddress, picture);
    const Capture a = captureFromWorkloadThread(*this, device_, 1.0, 180, [this] { drawOwnFrame(false, false); });
    ASSERT_EQ(a.width, width);
    ASSERT_EQ(a.height, 180u);  // the rows the frame drew in
    std::vector<uint32_t> rgba(size_t(width) * 180);
    std::memcpy(rgba.data(), a.pixels.data(), a.pixels.size());
    testkit::writePicture("render_to_ram_workload_over_memory.png", rgba.data(), width, 180, 1, true);
    for (auto [x, y] : {std::pair{160u, 140u}, std::pair{120u, 170u}, std::pair{200u, 170u}}) {
        EXPECT_EQ(a.at(x, y), (std::array<uint8_t, 3>{192, 64, 128})) << x << ", " << y;
    }
    // Outside the triangle the old picture, to within one step of the widening.
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 180; y += 3) {
        for (uint32_t x = 0; x < width; x += 3) {
            const bool inside = y > 55 && x > 70 && x < 250;  // the triangle's box, widened
            if (inside) continue;
            const uint32_t expected = widened(old(x, y));
            const std::array<uint8_t, 3> got = a.at(x, y);
            for (uint32_t c = 0; c < 3; c++) {
                if (std::abs(int(got[c]) - int((expected >> (8 * c)) & 255u)) > 1) {
                    if (wrong++ < 8) ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": " << int(got[c]);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

Capture captureFromWorkloadThread(RenderToRAMPixelsTest& test, rhi::RenderDevice* device, double scale, uint32_t rows,
                                  const std::function<void()>& drawFrame, const std::function<void(const Workload&)>& drawn) {
    RenderToRAMPixelsTest::Access access(test);
    access.emulator().framebuffer.renderToRAM = false;
    QueueSharedState shared;
    shared.userConfig.resolution = UserConfiguration::Resolution::Manual;
    shared.userConfig.resolutionMultiplier = scale;
    shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
    shared.userConfig.idleWorkActive = false;
    auto workloadWorker = std::make_unique<RenderWorker>(device, "Workload Graphics", rhi::RenderCommandListType::DIRECT);
    std::unique_ptr<BufferUploader> workloadUploaders[3];
    BufferUploader* raw[3];
    for (int i = 0; i < 3; i++) {
        workloadUploaders[i] = std::make_unique<BufferUploader>(device);
        raw[i] = workloadUploaders[i].get();
    }
    RendererState& state = access.state();
    WorkloadQueue drawing;  // stopped before the worker and uploaders go
    drawing.setup(device, workloadWorker.get(), raw, nullptr, &shared, access.shaderCache(), access.textureCache(), access.library(),
                  UserConfiguration::GraphicsAPI::Vulkan);
    WorkloadQueue* before = state.ext.workloadQueue;
    state.ext.workloadQueue = &drawing;
    state.setCurrentWorkload(&drawing.writeWorkload());

    drawFrame();
    drawing.waitForProcessed(state.workloadCounter);
    if (drawn) drawn(drawing.workloads[state.lastWorkloadIndex]);

    std::promise<Capture> answered;
    {
        std::lock_guard lock(shared.captureMutex);
        FramebufferCaptureRequest request;
        request.address = colorAddress;
        request.rect[2] = float(width);
        request.rect[3] = float(rows);
        request.callback = [&answered](const uint8_t* pixels, uint32_t w, uint32_t h) {
            Capture a;
            if (pixels != nullptr) a.pixels.assign(pixels, pixels + size_t(w) * h * 4);
            a.width = w;
            a.height = h;
            answered.set_value(std::move(a));
        };
        shared.captureRequests.push_back(std::move(request));
    }
    state.submitWorkload();  // the next frame, empty: the thread serves the capture first
    auto future = answered.get_future();
    Capture a;
    if (future.wait_for(kCaptureAnswered) == std::future_status::ready) {
        a = future.get();
    } else {
        ADD_FAILURE() << "no capture answer";
    }
    drawing.stop();
    const double* gpuTimes = drawing.gpuProfiler.values();
    a.longestGPUTime = *std::max_element(gpuTimes, gpuTimes + drawing.gpuProfiler.size());
    state.ext.workloadQueue = before;
    state.setCurrentWorkload(&before->writeWorkload());
    return a;
}

// Without rendering to RAM nothing goes through memory between the pairs: a depth image used as a
// colour image later in the frame gets its picture from its depth target. Every pixel the triangle
// covered shows the colour of its depth word, the same word rendering to RAM writes at the same
// scale; the second image's own drawing goes over it.
TEST_F(RenderToRAMWorkloadPixelsTest, WithoutRenderingToRAMADepthImageUsedAsColourShowsItsDepthTarget) {
    drawTriangleFrame();
    const std::vector<uint8_t> depthWords = memory.readConsole(depthAddress, 240 * rowBytes);

    const auto drawing = startDrawing(1.0);
    drawTriangleThenDepthAsColour();
    const Capture a = drawnCapture(*drawing, depthAddress, "render_to_ram_workload_depth_as_colour.png");
    ASSERT_EQ(a.width, 320u);
    ASSERT_EQ(a.height, 240u);
    auto expanded = [](uint16_t word) {
        const uint32_t t = expandedTexel(word);
        return std::array<uint8_t, 3>{uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16)};
    };
    uint32_t covered = 0, differing = 0;
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < 320; x++) {
            const size_t at = (size_t(y) * width + x) * 2;
            const uint16_t word = uint16_t(depthWords[at] << 8 | depthWords[at + 1]);
            std::array<uint8_t, 3> expected;
            if (x < 8 && y >= 232) {
                expected = expanded(kFill);
            } else if (word != 0xFFFC) {
                expected = expanded(word);
                covered++;
            } else {
                continue;  // neither drawn nor copied: what the image held before
            }
            if (a.at(x, y) != expected && differing++ < 8) {
                ADD_FAILURE() << "(" << x << ", " << y << ") " << int(a.at(x, y)[0]) << " " << int(a.at(x, y)[1]) << " "
                              << int(a.at(x, y)[2]) << " instead of " << int(expected[0]) << " " << int(expected[1]) << " "
                              << int(expected[2]);
            }
        }
    }
    EXPECT_GT(covered, 5000u);
    EXPECT_EQ(differing, 0u);
}

// Pixels of a 320 x 240 capture that differ from the triangle shade inside `corners` and the fill
// colour outside (at pixel centres; pixels within a pixel of an edge may go either way: the edges
// are snapped to the rasteriser's sub-pixel grid); `inside` counts the pixels checked inside.
uint32_t differingFromTriangle(const std::array<std::array<float, 2>, 3>& corners, const std::function<std::array<uint8_t, 3>(uint32_t, uint32_t)>& at,
                               uint32_t& inside) {
    auto edge = [&](int i, float x, float y) {
        const auto& p = corners[i];
        const auto& q = corners[(i + 1) % 3];
        const float dx = q[0] - p[0], dy = q[1] - p[1];
        return ((x - p[0]) * dy - (y - p[1]) * dx) / std::sqrt(dx * dx + dy * dy);
    };
    uint32_t differing = 0;
    inside = 0;
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < 320; x++) {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            float nearest = 1e9f;
            int positive = 0;
            for (int i = 0; i < 3; i++) {
                const float d = edge(i, cx, cy);
                nearest = std::min(nearest, std::fabs(d));
                positive += d > 0.0f;
            }
            if (nearest < 1.0f) continue;
            const bool in = positive == 0 || positive == 3;
            inside += in;
            const std::array<uint8_t, 3> expected = in ? std::array<uint8_t, 3>{192, 64, 128} : std::array<uint8_t, 3>{0, 255, 0};
            differing += at(x, y) != expected;
        }
    }
    return differing;
}

// An output wider than the game's picture (16:9 for 4:3): the frame renderer widens the 3-D
// picture by the output's aspect over the game's (four thirds) and the drawn frame's camera pass
// narrows each full-width perspective projection by the inverse, so the triangle keeps its corners
// (80, 180), (240, 180) and (160, 60). Without the camera pass the same frame comes out widened
// about the centre, to (53.3, 180), (266.7, 180), (160, 60). Every pixel is compared with the
// coverage of the expected triangle.
TEST_F(RenderToRAMWorkloadPixelsTest, AWiderOutputKeepsTheProportionsOfThePerspectivePicture) {
    const std::array<std::array<float, 2>, 3> kept = {{{80.0f, 180.0f}, {240.0f, 180.0f}, {160.0f, 60.0f}}};
    const std::array<std::array<float, 2>, 3> widened = {{{160.0f - 80.0f * 4.0f / 3.0f, 180.0f},
                                                          {160.0f + 80.0f * 4.0f / 3.0f, 180.0f}, {160.0f, 60.0f}}};
    const struct {
        bool cameraPass;
        const std::array<std::array<float, 2>, 3>& corners;
        const char* picture;
    } cases[] = {{true, kept, "render_to_ram_workload_wide.png"}, {false, widened, "render_to_ram_workload_wide_no_camera_pass.png"}};
    for (const auto& c : cases) {
        const auto drawing = startDrawing(1.0, 16.0 / 9.0);
        if (!c.cameraPass) drawing->queue.gameFramePasses[GameFramePass::Projections].reset();
        drawTriangleFrame();
        const Capture a = drawnCapture(*drawing, colorAddress, c.picture);
        ASSERT_EQ(a.width, 320u);
        ASSERT_EQ(a.height, 240u);
        uint32_t inside = 0;
        EXPECT_EQ(differingFromTriangle(c.corners, [&](uint32_t x, uint32_t y) { return a.at(x, y); }, inside), 0u) << c.picture;
        EXPECT_GT(inside, 9000u) << c.picture;
    }
}

// Gaps the geometry leaves are filled from their neighbours where the depth target shows nothing
// was drawn: two triangles a one-pixel column apart (screen (20, 67.5), (59, 67.5), (59, 37.5) and
// (60, 67.5), (100, 67.5), (60, 37.5), drawn after the frame's triangle with a modelview of one
// pixel a unit across, three quarters down; column 59 is left out). The frame is drawn without and with the gap fill; the second picture is, texel for
// texel, the gap-fill model applied to the first (gaps: every texel no triangle covered, where the
// depth target keeps its clear).
TEST_F(RenderToRAMWorkloadPixelsTest, GapsBetweenTrianglesAreFilledLikeTheModel) {
    static constexpr float pixelUnits[4][4] = {{0.0625f, 0, 0, 0}, {0, 0.0625f, 0, 0}, {0, 0, 0.0625f, 0}, {0, 0, -10, 1}};
    const int16_t corners[6][2] = {{-140, 70}, {-101, 70}, {-101, 110}, {-100, 70}, {-60, 70}, {-100, 110}};
    Capture pictures[2];
    for (bool fill : {false, true}) {
        const auto drawing = startDrawing(1.0);
        drawing->shared.gapFillEnabled = fill;
        records::fixedMatrix(memory.bytes.data(), assetsAt + 0x180, pixelUnits);
        for (uint32_t i = 0; i < 6; i++) records::vertex(memory.bytes.data(), assetsAt + 0x200 + 16 * i, corners[i][0], corners[i][1], 0, 0, 0, kShade);
        drawTriangleFrame({
            0xDA380003, 0x06000180,  // modelview: one pixel a unit
            0x0100600C, 0x06000200,  // vertices 0-5
            0x05000204, 0x00000000,  // triangle (0, 1, 2)
            0x0506080A, 0x00000000,  // triangle (3, 4, 5)
        });
        pictures[fill] = drawnCapture(*drawing, colorAddress, fill ? "render_to_ram_gap_fill.png" : "render_to_ram_gap_fill_off.png");
        ASSERT_EQ(pictures[fill].width, 320u);
        ASSERT_EQ(pictures[fill].height, 240u);
    }
    const Capture& before = pictures[0];
    const Capture& after = pictures[1];
    std::vector<uint32_t> texels(320 * 240);
    std::memcpy(texels.data(), before.pixels.data(), before.pixels.size());
    const imageref::Image input = imageref::fromRGBA8(texels, 320, 240);
    imageref::Image depth(320, 240);
    const std::array<uint8_t, 3> fillColour{0, 255, 0};
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < 320; x++) depth.at(x, y).x = before.at(x, y) == fillColour ? 1.0f : 0.5f;
    }
    // At scale 1: gaps up to 2 texels, 4 below the horizon, no horizon.
    const interop::GapFillCB cb{{320, 240}, 2, 4, -1, {0, 0, 0}};
    const std::vector<uint32_t> expected = imageref::toRGBA8(imageref::gapFill(input, depth, cb, input));
    uint32_t filled = 0, differing = 0;
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < 320; x++) {
            const uint32_t e = expected[size_t(y) * 320 + x];
            const auto got = after.at(x, y);
            filled += got != before.at(x, y);
            for (uint32_t c = 0; c < 3; c++) {
                if (std::abs(int(got[c]) - int((e >> (8 * c)) & 0xFF)) > 1 && differing++ < 8) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": " << int(got[c]) << " instead of "
                                  << ((e >> (8 * c)) & 0xFF);
                }
            }
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GE(filled, 20u) << "the column between the triangles";
    // The column itself now holds the triangles' colour.
    EXPECT_EQ(before.at(59, 55), fillColour);
    EXPECT_EQ(after.at(59, 55), (std::array<uint8_t, 3>{192, 64, 128}));
}

// The same random lists drawn through the framebuffer renderer, in both ways frames are drawn:
// rendered to RAM with the state's draw recorder, then drawn by the workload thread. No crash, no
// validation message, nothing written past the memory image. (One test: the fixture's shader
// cache is the costly part under the sanitizers.)
TEST_F(RenderToRAMPixelsTest, FuzzedListsAreDrawnToRAMAndByTheWorkloadThread) { drawFuzzedListsBothWays(4949, 24); }

// Seeds and lengths at which random lists once failed, both ways (seed 1: a decoded texture of
// no texels; 77: the same, later; 424242: a descriptor set rewritten while a recorded list bound
// it; all reported by the validation layers); without the sanitizers, as above. One suite each:
// each its own CTest entry, run side by side.
using RenderToRAMPixelsSeed1 = RenderToRAMPixelsTest;
using RenderToRAMPixelsSeed77 = RenderToRAMPixelsTest;
using RenderToRAMPixelsSeed424242 = RenderToRAMPixelsTest;
TEST_F(RenderToRAMPixelsSeed1, FuzzedListsOfASeedThatOnceFailed) { drawFuzzedListsBothWays(1, 216); }
TEST_F(RenderToRAMPixelsSeed77, FuzzedListsOfASeedThatOnceFailed) { drawFuzzedListsBothWays(77, 2522); }
TEST_F(RenderToRAMPixelsSeed424242, FuzzedListsOfASeedThatOnceFailed) { drawFuzzedListsBothWays(424242, 1381); }


// ---------------------------------------------------------------- pixels the console draws its own way


// A 16 x 16 texture of each format the texture unit reads, its texels as the console's loads
// put them: 4-, 8- and 16-bit images as one 16-bit block, 32-bit ones split over the two halves
// of texture memory, colour-indexed ones with a 256-entry RGBA16 palette. Every texel differs
// from every other of its row and of its column (RGBA16, RGBA32 and CI8: from every other
// texel), also after the 16-bit framebuffer's five bits a channel.
struct RectFormat {  // declared before the fixture
    const char* name;
    uint32_t fmt, siz;
    uint32_t (*texel)(uint32_t x, uint32_t y);
};
uint32_t rowMix(uint32_t x, uint32_t y) { return (x + 5 * y) & 15u; }
const RectFormat kRectFormats[] = {
    {"rgba16", 0, 2, [](uint32_t x, uint32_t y) { return x << 11 | y << 6 | ((x * 3 + y) & 31u) << 1 | 1u; }},
    {"rgba32", 0, 3, [](uint32_t x, uint32_t y) { return (x * 16 + 8) << 24 | (y * 16 + 8) << 16 | ((x ^ y) * 16) << 8 | 0xFFu; }},
    {"ia16", 3, 2, [](uint32_t x, uint32_t y) { return (rowMix(x, y) * 16 + 8) << 8 | 0xFFu; }},
    {"ia8", 3, 1, [](uint32_t x, uint32_t y) { return rowMix(x, y) << 4 | 0xFu; }},
    {"ia4", 3, 0, [](uint32_t x, uint32_t y) { return (rowMix(x, y) & 7u) << 1 | 1u; }},
    {"i8", 4, 1, [](uint32_t x, uint32_t y) { return rowMix(x, y) * 16 + 8; }},
    {"i4", 4, 0, [](uint32_t x, uint32_t y) { return rowMix(x, y); }},
    {"ci8", 2, 1, [](uint32_t x, uint32_t y) { return x + 16 * y; }},
    {"ci4", 2, 0, [](uint32_t x, uint32_t y) { return rowMix(x, y); }},
};
uint16_t paletteEntry(uint32_t i) { return uint16_t((i & 31u) << 11 | ((i >> 5) & 7u) << 6 | ((i * 7) & 31u) << 1 | 1u); }

// Eight rectangles of 16 x 16 pixels in copy mode (upper half of the picture) and eight in one
// cycle (the same places 120 rows lower), each at a whole pixel and starting on a whole texel:
// rectangle k starts at texel (3k mod 16, 7k mod 16) of the wrapping texture.
constexpr int32_t kRectX[8] = {0, 17, 42, 75, 118, 163, 211, 287};
constexpr int32_t kRectY[8] = {0, 3, 14, 27, 41, 58, 77, 101};
constexpr uint32_t kRectTextureAt = 0x38000, kRectPaletteAt = 0x3A000;

rastermodel::TextureRectangle rectOf(uint32_t k, bool copy) {
    rastermodel::TextureRectangle r;
    r.s = int16_t((3 * k % 16) * 32);
    r.t = int16_t((7 * k % 16) * 32);
    r.dsdx = int16_t(copy ? 4096 : 1024);
    r.dtdy = 1024;
    r.copy = copy;
    return r;
}

std::vector<uint32_t> RenderToRAMPixelsTest::rectangleList(const RectFormat& f) {
    const uint32_t bits = 4u << f.siz, rowBytes = 16 * bits / 8;
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < 16; y++) {
        for (uint32_t x = 0; x < 16; x++) {
            const uint32_t v = f.texel(x, y);
            if (bits == 4) {
                if ((x & 1u) == 0) bytes.push_back(uint8_t(v << 4));
                else bytes.back() |= uint8_t(v & 15u);
            } else {
                for (int shift = int(bits) - 8; shift >= 0; shift -= 8) bytes.push_back(uint8_t(v >> shift));
            }
        }
    }
    memory.writeConsole(kRectTextureAt, bytes);
    std::vector<uint8_t> palette;
    for (uint32_t i = 0; i < 256; i++) palette.insert(palette.end(), {uint8_t(paletteEntry(i) >> 8), uint8_t(paletteEntry(i))});
    memory.writeConsole(kRectPaletteAt, palette);

    std::vector<uint32_t> list;
    if (f.fmt == 2) {
        list.insert(list.end(), {
            0xFD100000, kRectPaletteAt,  // texture image: the palette
            0xF5000100, 0x07000000,      // load tile 7 at TMEM word 256
            0xF0000000, 0x073FC000,      // load 256 palette entries
            0xE3001001, 0x00008000,      // palette of RGBA16
        });
    } else {
        list.insert(list.end(), {0xE3001001, 0x00000000});  // no palette
    }
    const uint32_t lineWords = f.siz == 3 ? 4 : rowBytes / 8;
    if (f.siz == 3) {
        list.insert(list.end(), {
            0xFD180000, kRectTextureAt,  // texture image, 32-bit
            0xF5180000, 0x07000000,      // load tile 7: RGBA 32-bit, split over both halves
            0xF3000000, 0x070FF100,      // load block: 256 texels, 8 words a row
        });
    } else {
        const uint32_t texels16 = 16 * rowBytes / 2;
        list.insert(list.end(), {
            0xFD100000, kRectTextureAt,  // texture image, loaded as 16-bit texels
            0xF5100000, 0x07000000,      // load tile 7 at TMEM 0
            0xF3000000, 0x07000000u | (texels16 - 1) << 12 | (2048 / (rowBytes / 8)),
        });
    }
    list.insert(list.end(), {
        0xF5000000u | f.fmt << 21 | f.siz << 19 | lineWords << 9, 4u << 14 | 4u << 4,  // tile 0: wrap 16 x 16
        0xF2000000, 0x0003C03C,                                                        // tile 0 size 16 x 16
    });
    for (bool copy : {true, false}) {
        if (copy) {
            list.insert(list.end(), {0xE3000A01, 0x00200000});  // copy cycle
        } else {
            list.insert(list.end(), {
                0xE3000A01, 0x00000000,  // one cycle, point sampled (the default filter)
                0xFCFFFFFF, 0xFFFCF279,  // combine: texel 0
                0xE200001C, 0x0F0A4000,  // opaque surface
            });
        }
        for (uint32_t k = 0; k < 8; k++) {
            const rastermodel::TextureRectangle r = rectOf(k, copy);
            const uint32_t x = uint32_t(kRectX[k]), y = uint32_t(kRectY[k]) + (copy ? 0 : 120);
            // Copy mode's lower-right edge is inclusive, one cycle's exclusive.
            const uint32_t lrx = (x + (copy ? 15 : 16)) * 4, lry = (y + (copy ? 15 : 16)) * 4;
            list.insert(list.end(), {
                0xE4000000u | lrx << 12 | lry, x * 4 << 12 | y * 4,
                0xE1000000, uint32_t(uint16_t(r.s)) << 16 | uint16_t(r.t),
                0xF1000000, uint32_t(uint16_t(r.dsdx)) << 16 | uint16_t(r.dtdy),
            });
        }
    }
    return list;
}

// What the model draws for the sixteen rectangles (RGBA8, red in the low byte, the alpha byte
// the stored coverage); kUnknown elsewhere.
std::vector<uint32_t> RenderToRAMPixelsTest::modelRectangles(const Workload& w) const {
    std::vector<uint32_t> picture(size_t(width) * 240, kUnknown);
    std::vector<const DrawCall*> rects;
    for (const DrawCall* call : drawCallsOf(w)) {
        if (call->tileCount != 0) rects.push_back(call);
    }
    EXPECT_EQ(rects.size(), 16u);
    for (size_t i = 0; i < rects.size() && i < 16; i++) {
        const bool copy = i < 8;
        const rastermodel::TextureRectangle r = rectOf(uint32_t(i % 8), copy);
        const rastermodel::Draw draw = modelDraw(w, *rects[i]);
        const int32_t x0 = rects[i]->rect.left(false), y0 = rects[i]->rect.top(false);
        EXPECT_EQ(x0, kRectX[i % 8]) << i;
        for (int32_t dy = 0; dy < 16; dy++) {
            for (int32_t dx = 0; dx < 16; dx++) {
                rastermodel::Fragment f;
                f.x = float(x0 + dx) + 0.5f;
                f.y = float(y0 + dy) + 0.5f;
                const rastermodel::TexelCoordinate c = rastermodel::textureRectangleAt(r, dx, dy);
                f.u = c.s;
                f.v = c.t;
                f.dudx = float(r.copy ? r.dsdx / 4 : r.dsdx) / 1024.0f;
                f.dvdy = 1.0f;
                const rastermodel::PixelResult result = rastermodel::shade(draw, f);
                EXPECT_TRUE(result.written && result.exact) << i << ": " << dx << ", " << dy;
                auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
                picture[size_t(y0 + dy) * width + size_t(x0 + dx)] =
                    byte(result.color.r) | byte(result.color.g) << 8 | byte(result.color.b) << 16 | byte(result.color.a) << 24;
            }
        }
    }
    return picture;
}

// The 16-bit word the framebuffer holds for a model pixel: five bits a channel (no dither) and
// the top bit of the three-bit coverage.
uint16_t rgba5551Of(uint32_t rgba8) {
    const uint32_t coverage = (rgba8 >> 24) & 7u;
    return uint16_t(((rgba8 & 255u) >> 3) << 11 | (((rgba8 >> 8) & 255u) >> 3) << 6 | (((rgba8 >> 16) & 255u) >> 3) << 1 | coverage >> 2);
}

// Texture rectangles starting on whole texels, as HUD pictures, fonts and backgrounds do: pixel
// ulx + i reads texel s + i exactly (the console steps S and T in fixed point), in copy mode and
// in one cycle, for every texture format, at eight places of the screen. Rendered to RAM at
// scale 1 (16-bit words) and drawn by the workload thread at scale 2 (every target pixel of a
// console pixel shows that console pixel's texel), each against the model.
TEST_F(RenderToRAMConsolePixelsTest, TextureRectanglesOnWholeTexelsReadTheTexelsOfTheirFixedPointSteps) {
    for (const RectFormat& f : kRectFormats) {
        SCOPED_TRACE(f.name);
        const std::vector<uint32_t> list = rectangleList(f);
        memory.writeConsole(colorAddress, std::vector<uint8_t>(240 * rowBytes, 0));
        // A ring of its own for each frame: the fixture's, with nothing taking its frames, holds
        // only three.
        WorkloadQueue ring;
        state->ext.workloadQueue = &ring;
        state->setCurrentWorkload(&ring.writeWorkload());
        runOwnList(list);
        state->ext.workloadQueue = &queue;
        state->setCurrentWorkload(&queue.writeWorkload());
        writePicture(std::string("rectangles_") + f.name, colorAddress, 240);
        const std::vector<uint32_t> model = modelRectangles(ring.workloads[state->lastWorkloadIndex]);
        // The model reads the texel of the fixed-point coordinate: rectangle 1's pixel (2, 3)
        // shows texel (3 + 2, 7 + 3).
        EXPECT_EQ(model[size_t(kRectY[1] + 3) * width + size_t(kRectX[1] + 2)] & 0xFFFFFFu,
                  model[size_t(kRectY[0] + 10) * width + size_t(kRectX[0] + 5)] & 0xFFFFFFu);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < 240; y++) {
            for (uint32_t x = 0; x < width; x++) {
                const uint32_t expected = model[size_t(y) * width + x];
                if (expected == kUnknown) continue;
                if (pixel(colorAddress, x, y) != rgba5551Of(expected) && wrong++ < 8) {
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << pixel(colorAddress, x, y) << " instead of "
                                  << rgba5551Of(expected);
                }
            }
        }
        EXPECT_EQ(wrong, 0u);

        std::vector<uint32_t> scaled;
        const Capture a = captureFromWorkloadThread(
            *this, device_, 2.0, 240, [&] { runOwnList(list); },
            [&](const Workload& w) { scaled = modelRectangles(w); });
        emulator.framebuffer.renderToRAM = true;  // the next format renders to RAM again
        ASSERT_EQ(a.width, 640u);
        ASSERT_EQ(a.height, 480u);
        std::vector<uint32_t> rgba(size_t(a.width) * a.height);
        std::memcpy(rgba.data(), a.pixels.data(), a.pixels.size());
        testkit::writePicture(std::string("render_to_ram_rectangles_") + f.name + "_scale2.png", rgba.data(), a.width, a.height, 1, true);
        wrong = 0;
        for (uint32_t y = 0; y < 480; y++) {
            for (uint32_t x = 0; x < 640; x++) {
                const uint32_t expected = scaled[size_t(y / 2) * width + x / 2];
                if (expected == kUnknown) continue;
                const std::array<uint8_t, 3> want{uint8_t(expected), uint8_t(expected >> 8), uint8_t(expected >> 16)};
                if (a.at(x, y) != want && wrong++ < 8) {
                    ADD_FAILURE() << "scale 2 (" << x << ", " << y << "): " << int(a.at(x, y)[0]) << " " << int(a.at(x, y)[1]) << " "
                                  << int(a.at(x, y)[2]) << " instead of " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]);
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// A 16-bit fill word is two pixels: its upper half goes to even columns, its lower half to odd
// ones, in a colour image and in a depth image (filled as the colour image) alike. Pixels the
// fills do not reach keep what memory held.
TEST_F(RenderToRAMConsolePixelsTest, AFillWordOfTwoDifferentHalvesDrawsTheirColumnPattern) {
    constexpr uint32_t kColourFill = 0xF80107C1u, kDepthFill = 0xFFFC5550u;
    memory.writeConsole(colorAddress, std::vector<uint8_t>(240 * rowBytes, 0x5A));
    memory.writeConsole(depthAddress, std::vector<uint8_t>(240 * rowBytes, 0x3C));
    runOwnList({
        0xE3000A01, 0x00300000,  // fill cycle
        0xF7000000, kColourFill,
        0xF6320190, 0x0000C028,  // fill rectangle (3, 10)-(200, 100)
        0xFF10013F, depthAddress,  // the depth image as the colour image
        0xF7000000, kDepthFill,
        0xF6260118, 0x0001C050,  // fill rectangle (7, 20)-(152, 70)
    });
    writePicture("two_colour_fill", colorAddress, 240);
    writePicture("two_colour_fill_depth", depthAddress, 240);
    struct Image {
        uint32_t address, fill;
        int32_t left, top, right, bottom;  // inclusive
        uint16_t before;
    };
    const Image images[] = {{colorAddress, kColourFill, 3, 10, 200, 100, 0x5A5A}, {depthAddress, kDepthFill, 7, 20, 152, 70, 0x3C3C}};
    for (const Image& image : images) {
        uint32_t wrong = 0;
        for (int32_t y = 0; y < 240; y++) {
            for (int32_t x = 0; x < int32_t(width); x++) {
                const bool inside = x >= image.left && x <= image.right && y >= image.top && y <= image.bottom;
                const uint16_t expected = !inside ? image.before : (x & 1) == 0 ? uint16_t(image.fill >> 16) : uint16_t(image.fill);
                if (pixel(image.address, uint32_t(x), uint32_t(y)) != expected && wrong++ < 8) {
                    ADD_FAILURE() << std::hex << image.address << " (" << std::dec << x << ", " << y << "): " << std::hex
                                  << pixel(image.address, uint32_t(x), uint32_t(y)) << " instead of " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << std::hex << image.address;
    }
}

// Console pixel (x, y) of a 320-wide 32-bit image at `address`, 0xRRGGBBAA.
uint32_t pixel32(const MemoryImage& memory, uint32_t address, uint32_t x, uint32_t y) {
    const std::vector<uint8_t> b = memory.readConsole(address + (y * width + x) * 4, 4);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

void writePicture32(const MemoryImage& memory, const std::string& name, uint32_t address, uint32_t height) {
    std::vector<uint32_t> rgb;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) rgb.push_back(__builtin_bswap32(pixel32(memory, address, x, y)) | 0xFF000000u);
    }
    testkit::writePicture("render_to_ram_" + name + ".png", rgb.data(), width, height, 1, true);
}

// The blender over alphas 0x00 to 0xFF: primitive colour (240, 128, 16) with alpha a over the
// blend colour (32, 64, 96) (row 0) and over memory filled with that colour (row 1), into a
// 32-bit image. The blender weighs by the top five bits: a >> 3 and ((255 - a) >> 3) + 1 over
// 32, truncated. Row 0 is exact; row 1 goes through the GPU's blend unit, which rounds: within
// one step where the model says so.
TEST_F(RenderToRAMConsolePixelsTest, TheBlenderWeighsByTheTopFiveBitsOfAlpha) {
    std::vector<uint32_t> alphas = {0x07, 0x37};
    for (uint32_t a = 0; a <= 0xFF; a += 0x11) alphas.push_back(a);
    std::vector<uint32_t> list = {
        0xE3000A01, 0x00300000,  // fill cycle: the picture (32, 64, 96)
        0xF7000000, 0x204060FFu,
        0xF64FC3BC, 0x00000000,
        0xE3000A01, 0x00000000,  // one cycle
        0xFCFFFFFF, 0xFFFDF6FB,  // combine: primitive colour and alpha
        0xF9000000, 0x204060FFu,  // blend colour
    };
    const uint32_t modes[2] = {0x00A04000u, 0x00504040u};  // P combined, A its alpha, M blend colour / memory, B 1 - A; forced
    for (uint32_t row = 0; row < 2; row++) {
        list.insert(list.end(), {0xE200001C, modes[row]});
        for (uint32_t i = 0; i < alphas.size(); i++) {
            const uint32_t x = 8 + 16 * i, y = 20 + 40 * row;
            list.insert(list.end(), {0xFA000000, 0xF08010u << 8 | alphas[i], 0xF6000000u | (x + 12) * 4 << 12 | (y + 24) * 4, x * 4 << 12 | y * 4});
        }
    }
    runOwnList(list, 3);
    writePicture32(memory, "blend_table", colorAddress, 120);
    const std::vector<const DrawCall*> calls = drawCallsOf(queue.workloads[state->lastWorkloadIndex]);
    ASSERT_EQ(calls.size(), 1 + 2 * alphas.size());
    for (uint32_t row = 0; row < 2; row++) {
        for (uint32_t i = 0; i < alphas.size(); i++) {
            const uint32_t a = alphas[i];
            const rastermodel::Draw draw = modelDraw(queue.workloads[state->lastWorkloadIndex], *calls[1 + row * alphas.size() + i]);
            rastermodel::Fragment f;
            const rastermodel::PixelResult result = rastermodel::shade(draw, f);
            const uint32_t memoryColour = 0x00604020u;
            const uint32_t expected = rastermodel::blendInto(rastermodel::pipelineState(draw.rp), result, memoryColour);
            if (row == 0) {
                // The documented sums themselves, for the alphas of the report.
                const uint32_t wa = a >> 3, wb = ((255 - a) >> 3) + 1;
                const uint32_t sums = (240 * wa + 32 * wb) / 32 | ((128 * wa + 64 * wb) / 32) << 8 | ((16 * wa + 96 * wb) / 32) << 16;
                EXPECT_EQ(expected & 0xFFFFFFu, sums) << std::hex << a;
            }
            const uint32_t x = 8 + 16 * i + 4, y = 20 + 40 * row + 10;
            const uint32_t got = pixel32(memory, colorAddress, x, y);
            for (uint32_t c = 0; c < 3; c++) {
                const int g = int((got >> (24 - 8 * c)) & 0xFF), e = int((expected >> (8 * c)) & 0xFF);
                EXPECT_LE(std::abs(g - e), result.exact ? 0 : 1) << "row " << row << " alpha " << std::hex << a << " channel " << c;
            }
            EXPECT_EQ(got & 0xFFu, 0xE0u) << "full coverage, row " << row << " alpha " << std::hex << a;
        }
    }
    // The alphas the report measured: 0x37 gives (71, 76, 81), 0xFF (233, 126, 18), 0x07 the blend colour.
    EXPECT_EQ(pixel32(memory, colorAddress, 8 + 16 * 1 + 4, 30) >> 8, 0x474C51u);
    EXPECT_EQ(pixel32(memory, colorAddress, 8 + 16 * (alphas.size() - 1) + 4, 30) >> 8, 0xE97E12u);
    EXPECT_EQ(pixel32(memory, colorAddress, 8 + 4, 30) >> 8, 0x204060u);
}

// The fog over depth: sixteen quads at z / w from -0.9375 to 0.9375 (identity projection, a
// modelview of 1/64), fog multiplier and offset 128 and 128, primitive colour (240, 128, 16)
// fogged towards (32, 64, 96) by the shade alpha. The microcode's fog is multiplier x z / w +
// offset clamped to 0..255 over the whole depth range: 8, 24, ..., 248, also in front of
// z / w = 0 (nothing holds it at the offset there). Drawn into a 32-bit image, against the
// model exactly.
TEST_F(RenderToRAMConsolePixelsTest, TheFogFollowsDepthOverItsWholeRange) {
    static constexpr float sixtyFourth[4][4] = {{1 / 64.0f, 0, 0, 0}, {0, 1 / 64.0f, 0, 0}, {0, 0, 1 / 64.0f, 0}, {0, 0, 0, 1}};
    static constexpr float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    fixedMatrix(assetsAt, sixtyFourth);
    fixedMatrix(assetsAt + 0x40, identity);
    const int16_t vp[8] = {640, 480, 511, 0, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) half(assetsAt + 0x80 + 2 * i, vp[i]);
    std::vector<uint32_t> list = {
        0xE3000A01, 0x00300000,  // fill cycle: black
        0xF7000000, 0x000000FFu,
        0xF64FC3BC, 0x00000000,
        0xE3000A01, 0x00000000,  // one cycle
        0xFCFFFFFF, 0xFFFDF6FB,  // combine: primitive colour
        0xFA000000, 0xF08010FFu,
        0xF8000000, 0x204060FFu,  // fog colour
        0xE200001C, 0xC8004000,  // P fog colour, A shade alpha, M combined, B 1 - A; forced
        0xD9000000, 0x00A10004,  // clipping, shade, smooth, fog; no depth buffer
        0xDB080000, 0x00800080,  // fog multiplier 128, offset 128
        0xDA380007, 0x06000040,  // projection, loaded
        0xDA380003, 0x06000000,  // modelview, loaded
        0xDC080008, 0x06000080,  // viewport
    };
    // Quad k: model x from 8k - 64 to 8k - 56 (screen 20k to 20k + 20), y +-16 (rows 90 to
    // 150), z = 8k - 60.
    for (uint32_t k = 0; k < 16; k++) {
        const int16_t x0 = int16_t(8 * k - 64), x1 = int16_t(x0 + 8), z = int16_t(8 * k - 60);
        const uint32_t at = 0x200 + 0x40 * k;
        const int16_t corners[4][2] = {{x0, -16}, {x1, -16}, {x1, 16}, {x0, 16}};
        for (uint32_t v = 0; v < 4; v++) records::vertex(memory.bytes.data(), assetsAt + at + 16 * v, corners[v][0], corners[v][1], z, 0, 0, 0x808080FFu);
        list.insert(list.end(), {0x01004008, 0x06000000u + at, 0x06000204, 0x00000406});  // vertices 0-3, triangles (0, 1, 2), (0, 2, 3)
    }
    runOwnList(list, 3);
    writePicture32(memory, "fog_sweep", colorAddress, 240);
    std::vector<const DrawCall*> triangles;
    for (const DrawCall* call : drawCallsOf(queue.workloads[state->lastWorkloadIndex])) {
        if (call->triangleCount != 0 && (call->otherMode >> 52 & 3u) == 0) triangles.push_back(call);  // one cycle: not the fill
    }
    ASSERT_FALSE(triangles.empty());
    const rastermodel::Draw draw = modelDraw(queue.workloads[state->lastWorkloadIndex], *triangles.back());
    for (uint32_t k = 0; k < 16; k++) {
        const int32_t fog = std::clamp(2 * (8 * int32_t(k) - 60) + 128, 0, 255);  // 128 x z / w + 128
        rastermodel::Fragment f;
        f.smooth = {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, float(fog) / 255.0f};
        f.flat = f.smooth;
        const rastermodel::PixelResult result = rastermodel::shade(draw, f);
        ASSERT_TRUE(result.exact) << k;
        const uint32_t expected = rastermodel::blendInto(rastermodel::pipelineState(draw.rp), result, 0xFF000000u);
        for (uint32_t y : {100u, 120u, 140u}) {
            for (uint32_t x : {20 * k + 4, 20 * k + 10, 20 * k + 16}) {
                EXPECT_EQ(pixel32(memory, colorAddress, x, y) >> 8, __builtin_bswap32(expected) >> 8)
                    << "quad " << k << " (fog " << fog << ") at " << x << ", " << y;
            }
        }
    }
    // Fog 8 at z / w = -0.9375: weights 1 and 32 - 1 give ((32 x 1 + 240 x 31) / 32, ...).
    EXPECT_EQ(pixel32(memory, colorAddress, 10, 120) >> 8, uint32_t((32 + 240 * 31) / 32) << 16 | uint32_t((64 + 128 * 31) / 32) << 8 |
                                                                uint32_t((96 + 16 * 31) / 32));
}

// The fourth byte of a 32-bit pixel keeps the pixel's coverage in its top three bits: 0xE0
// where a draw fully covered it. A draw that adds its coverage (wrap) adds a full coverage,
// which leaves the three bits as they were: 0xE0 over the first draw, the game's own bits over
// a pixel the game wrote. A fill writes its word, and a pixel no draw reached keeps the byte the
// game wrote, all eight bits, through the GPU's target and back.
TEST_F(RenderToRAMConsolePixelsTest, ThirtyTwoBitPixelsKeepTheirCoverageInTheTopThreeBitsOfAlpha) {
    std::vector<uint8_t> before;
    for (uint32_t i = 0; i < width * 240; i++) before.insert(before.end(), {0x12, 0x34, 0x56, uint8_t(i * 37)});
    memory.writeConsole(colorAddress, before);
    runOwnList({
        0xE3000A01, 0x00300000,  // fill cycle
        0xF7000000, 0x11223344u,
        0xF6014050, 0x00000000,  // fill rectangle (0, 0)-(5, 20)
        0xE3000A01, 0x00000000,  // one cycle
        0xFCFFFFFF, 0xFFFDF6FB,  // combine: primitive colour
        0xFA000000, 0xF08010FFu,
        0xE200001C, 0x0F0A4000,  // opaque surface
        0xF6050140, 0x00028028,  // rectangle (10, 10)-(20, 80)
        0xE200001C, 0x0F0A4100,  // the same, adding its coverage (wrap)
        0xF60A0140, 0x0003C028,  // rectangle (15, 10)-(40, 80)
    }, 3);
    writePicture32(memory, "alpha_bytes", colorAddress, 100);
    const struct {
        uint32_t x, y, word;
    } expected[] = {
        {2, 5, 0x11223344u},                                      // filled
        {12, 40, 0xF08010E0u},                                    // drawn, full coverage
        {17, 40, 0xF08010E0u},                                    // drawn again adding coverage
        {7, 3, 0x12345600u | uint8_t((3 * width + 7) * 37)},      // not drawn
        {12, 90, 0x12345600u | uint8_t((90 * width + 12) * 37)},  // below the drawn rows
    };
    for (const auto& e : expected) {
        EXPECT_EQ(pixel32(memory, colorAddress, e.x, e.y), e.word) << e.x << ", " << e.y;
    }
    const uint32_t game = uint8_t((40 * width + 30) * 37);
    EXPECT_EQ(pixel32(memory, colorAddress, 30, 40) & 0xFFFFFFE0u, 0xF0801000u | (game & 0xE0u)) << "added over the game's pixel";
}

void RenderToRAMPixelsTest::runOwnList(const std::vector<uint32_t>& body, uint32_t siz) {
    interpreter->loadUCodeGBI(textAt, dataAt, true);
    std::vector<uint32_t> list = {
        0xDB060018, assetsAt,                         // segment 6
        0xFF00013Fu | siz << 19, colorAddress,        // colour image, 320 wide
        0xFE000000, depthAddress,
        0xED000000, 0x005003C0,                       // scissor 320 x 240
        0xE3001803, 0x000000F0,                       // no colour or alpha dither
    };
    list.insert(list.end(), body.begin(), body.end());
    list.insert(list.end(), {0xE9000000, 0x00000000, 0xDF000000, 0x00000000});
    for (size_t i = 0; i < list.size(); i++) words(listAt + uint32_t(i) * 4, {list[i]});
    interpreter->processDisplayLists(listAt, reinterpret_cast<DisplayListCursor>(memory.bytes.data() + listAt));
}

}  // namespace
}  // namespace targettest
