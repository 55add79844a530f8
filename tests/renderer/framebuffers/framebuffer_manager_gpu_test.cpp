// The framebuffer manager on the test device: CPU writes to a framebuffer found by hash and
// drawn into its target, tile copies of target rectangles, and reinterpretations, read back.
#include <gtest/gtest.h>

#include <set>

#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/ram_image_cache.h"
#include "framebuffers/render_target_manager.h"
#include "shaders/shader_interfaces.h"
#include "renderer/framebuffers/target_fixture.h"

namespace targettest {
namespace {

using namespace Prism;

constexpr uint32_t kFramebufferAddress = 0x1000;

// Owns one framebuffer manager, its targets, a RAM image cache and a block of emulated memory for
// each test. Tests write pixels into `memory`, let the manager turn them into operations, replay
// those on a worker, and then either read textures back or inspect the recorded commands.
class ManagerGpuTest : public TargetTest {
protected:
    void SetUp() override {
        TargetTest::SetUp();
        lib = library();
    }
    void TearDown() override {
        // The manager's textures and sets go before the device checks for leaks.
        manager.reset();
        // Targets and the shader library hold objects made on the device as well, so they also
        // have to be gone before the base class tears the device down.
        targets.destroyAll();
        lib.reset();
        TargetTest::TearDown();
    }

    // A 16-bit colour framebuffer drawn this frame, its target sized for scale 2.
    Framebuffer* drawnFramebuffer(uint32_t width, uint32_t height) {
        // The second argument is the texel size code, where 2 means 16 bits. That is why every
        // byte count here is width * 2 * height.
        Framebuffer* f = manager->getOrCreate(kFramebufferAddress, 2, width, height);
        // The number of bytes from the start address that belong to the framebuffer's hash: 64 x
        // 48 gives 6144. A picture written into that range is what the scan has to notice.
        f->ramHashBytes = width * 2 * height;
        f->modifiedKind = Framebuffer::ColorKind;
        RenderTarget* target = colorTarget(*f);
        target->resolutionScale = scale;
        // The literal 2 has to agree with `scale`. At 64 x 48 the target becomes 128 x 96, so
        // later copies at that scale find it large enough and do not resize it.
        target->resize(worker.get(), width * 2, height * 2);
        target->clearColorTarget(worker.get());
        return f;
    }
    // Looks the target up by address, width, texel size and kind. The manager's own work has to
    // land on the same key, since tests compare this pointer with the targets the manager reports
    // as resized.
    RenderTarget* colorTarget(const Framebuffer& f) { return targets.get({f.addressStart, f.width, f.siz, RenderTarget::Color}); }

    // Draws the picture now in memory into the framebuffer's target (as a CPU-write upload).
    void drawPicture(Framebuffer* f) {
        // Runs the whole upload path: the scan finds the framebuffer by hash, the upload step
        // turns it into operations, and uploadRAMChanges draws those into the target. Memory must
        // already hold the picture.
        std::vector<Framebuffer*> changed;
        manager->findChangedFramebuffers(memory.span(), changed, true);
        std::vector<FramebufferOperation> ops;
        std::vector<uint32_t> discards;
        manager->uploadChangedFramebuffers(worker.get(), changed, memory.span(), false, ops, discards, *lib);
        manager->uploadRAMChanges(worker.get(), cache, *lib, nullptr, ops, targets, 0, 0);
        // The picture itself counts as CPU-changed bytes, so the counter is cleared to keep this
        // setup from adding to what a test measures afterwards.
        f->cpuChangedBytes = 0;
    }

    // Texels [x0, x0 + w) x [y0, y0 + h) of a texture read as `texels` with row length `stride`.
    static std::vector<uint32_t> crop(const std::vector<uint32_t>& texels, uint32_t stride, uint32_t x0, uint32_t y0, uint32_t w,
                                      uint32_t h) {
        std::vector<uint32_t> out;
        // Rows are stored one after another, so texel (x, y) sits at y * stride + x. Cropping at
        // (20, 40) with stride 320 starts at index 12820. The rectangle must lie inside the
        // texture, as nothing here checks it.
        for (uint32_t y = y0; y < y0 + h; y++) out.insert(out.end(), texels.begin() + y * stride + x0, texels.begin() + y * stride + x0 + w);
        return out;
    }

    std::unique_ptr<ShaderLibrary> lib;
    std::unique_ptr<FramebufferManager> manager = std::make_unique<FramebufferManager>();
    RenderTargetManager targets;
    RAMImageCache cache;
    MemoryImage memory{0x80000};
    // Every size expected in these tests is the framebuffer size times two because of this scale.
    const TargetScale scale{2.0f, 2.0f, 0};
};

// Covers the path from a memory write to target texels: unchanged memory reports nothing, a
// written picture reports exactly this framebuffer, and one operation then draws it.
TEST_F(ManagerGpuTest, ACPUWriteIsFoundByItsHashAndDrawnIntoTheTarget) {
    Framebuffer* f = drawnFramebuffer(64, 48);
    std::vector<Framebuffer*> changed;
    manager->findChangedFramebuffers(memory.span(), changed, true);
    // Scanning again without a write in between must still report nothing, so a framebuffer is not
    // uploaded merely because it was scanned.
    manager->findChangedFramebuffers(memory.span(), changed, true);
    ASSERT_TRUE(changed.empty());

    memory.writeConsole(kFramebufferAddress, pictureBytes(64, 48));
    manager->findChangedFramebuffers(memory.span(), changed, true);
    ASSERT_EQ(changed, std::vector<Framebuffer*>{f});
    std::vector<FramebufferOperation> ops;
    std::vector<uint32_t> discards;
    manager->uploadChangedFramebuffers(worker.get(), changed, memory.span(), false, ops, discards, *lib);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, 1u);
    EXPECT_TRUE(discards.empty());
    manager->uploadRAMChanges(worker.get(), cache, *lib, nullptr, ops, targets, 0, 0);

    const auto texels = read(colorTarget(*f)->texture.get());
    // Mismatches are counted and checked once, so a broken upload gives one failure instead of up
    // to 12288 of them.
    int wrong = 0;
    for (uint32_t y = 0; y < 96; y++) {
        // At scale 2 each framebuffer pixel covers a 2 x 2 block of texels, so texel (5, 3) must
        // show pixel (2, 1).
        for (uint32_t x = 0; x < 128; x++) wrong += texels[y * 128 + x] != expandedTexel(picturePixel(x / 2, y / 2));
    }
    EXPECT_EQ(wrong, 0);
}

// Checks that CPU changes add up over frames and that the framebuffer is given up once they reach
// a quarter of its bytes. For 320 x 240 at 16 bits that is 153600 / 4 = 38400.
TEST_F(ManagerGpuTest, AFramebufferTheCPURewroteForAQuarterIsDiscarded) {
    struct Case {
        const char* name;
        int32_t changedBefore;  // bytes the CPU changed in earlier frames
        uint32_t changedPixels; // pixels of row 10 changed now
        bool discarded;
    };
    // Each case changes 100 pixels, or 200 bytes, now. Added to what came before, the totals are
    // 200, 38400 and 38398, so the limit itself already discards and one pixel less does not.
    const Case cases[] = {
        {"a few pixels", 0, 100, false},
        {"reaching a quarter", 38400 - 200, 100, true},
        {"just short of it", 38400 - 202, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager and zeroed memory keep the hashes and counters of one case out of the
        // next.
        manager = std::make_unique<FramebufferManager>();
        memory = MemoryImage(0x80000);
        Framebuffer* f = drawnFramebuffer(320, 240);
        ASSERT_EQ(f->ramHashBytes, 153600u);
        memory.writeConsole(kFramebufferAddress, pictureBytes(320, 240));
        drawPicture(f);  // the first conversion takes every texel
        // Stands in for changes made in earlier frames, so the case does not have to play those
        // frames through.
        f->cpuChangedBytes = c.changedBefore;
        // A row takes 320 * 2 = 640 bytes, so this offset is the start of row 10.
        memory.writeConsole(kFramebufferAddress + 640 * 10, std::vector<uint8_t>(c.changedPixels * 2, 0x5A));
        std::vector<Framebuffer*> changed;
        manager->findChangedFramebuffers(memory.span(), changed, true);
        ASSERT_EQ(changed.size(), 1u);
        std::vector<FramebufferOperation> ops;
        std::vector<uint32_t> discards;
        // Passes true where drawPicture passes false; with it, the upload may report a framebuffer
        // for discarding instead of producing an operation.
        manager->uploadChangedFramebuffers(worker.get(), changed, memory.span(), true, ops, discards, *lib);
        // Only the 200 bytes that differ are added, not the full 640 bytes of the row they lie in.
        EXPECT_EQ(f->cpuChangedBytes, c.changedBefore + int32_t(c.changedPixels * 2));
        // A discarded framebuffer is named by its start address and gets no upload operation; one
        // that is kept gets exactly one operation and no entry here.
        EXPECT_EQ(discards, c.discarded ? std::vector<uint32_t>{kFramebufferAddress} : std::vector<uint32_t>{});
        EXPECT_EQ(ops.size(), c.discarded ? 0u : 1u);
        // The recorded upload still uses this manager's resources, so it is flushed before the
        // next case replaces the manager.
        flush();
        manager->endFrame();
    }
}

// Compares tile copies texel by texel with the target they came from, for one rectangle away from
// the origin and one at it.
TEST_F(ManagerGpuTest, TileCopiesHoldTheTargetsRectangleAtScale) {
    Framebuffer* f = drawnFramebuffer(160, 120);
    memory.writeConsole(kFramebufferAddress, pictureBytes(160, 120));
    drawPicture(f);
    // Read before the copies are made, as the reference for both. Its row length is 160 * 2 = 320
    // texels.
    const auto target = read(colorTarget(*f)->texture.get());

    // Two copies of one target in one list: 100 x 50 at (10, 20) and 40 x 30 at (0, 0).
    const TileCopyRegion first{kFramebufferAddress, 2, 0, 10, 20, 110, 70, 100, 0};
    // Right and bottom are exclusive: the region above spans 10 to 110 and 20 to 70, which is 100
    // x 50 pixels.
    const TileCopyRegion second{kFramebufferAddress, 2, 0, 0, 0, 40, 30, 40, 0};
    // Sizes are given in framebuffer pixels, before scaling. The returned id is the key into
    // `tileCopies`, and the operations refer to the copies by it.
    const uint64_t a = manager->acquireTileCopy(100, 50), b = manager->acquireTileCopy(40, 30);
    const std::vector<FramebufferOperation> ops{FramebufferManager::makeTileCopyOperation(a, first),
                                                FramebufferManager::makeTileCopyOperation(b, second)};
    std::set<RenderTarget*> resized;
    manager->performAndRecord(worker.get(), ops, scale, targets, resized, cache, *lib, nullptr, 0, 0);
    EXPECT_TRUE(resized.empty());  // the target already covered scale 2

    const TileCopy& copy = manager->tileCopies.at(a);
    // The texture is larger than the copy: 200 x 100 is rounded up to multiples of 32, giving 224
    // x 128. `width` and `height` keep the part that is in use.
    EXPECT_EQ(copy.textureWidth, 224u);
    EXPECT_EQ(copy.textureHeight, 128u);
    EXPECT_EQ(copy.width, 200u);
    EXPECT_EQ(copy.height, 100u);
    EXPECT_EQ(copy.left, 20u);
    EXPECT_EQ(copy.top, 40u);
    ASSERT_NE(copy.texture, nullptr);
    // The copy is read with its own stride of 224 and only its used 200 x 100 texels are compared,
    // so the padding does not matter.
    EXPECT_EQ(crop(read(copy.texture.get()), 224, 0, 0, 200, 100), crop(target, 320, 20, 40, 200, 100));
    const TileCopy& small = manager->tileCopies.at(b);
    EXPECT_EQ(crop(read(small.texture.get()), small.textureWidth, 0, 0, 80, 60), crop(target, 320, 0, 0, 80, 60));
}

// The target has no size when the copy is asked for. It has to be grown first and then filled from
// the stored RAM image, since no upload has drawn the picture into it.
TEST_F(ManagerGpuTest, ACopyOfATargetGrownForItIsRefilledFromTheStoredImage) {
    // Set up by hand because drawnFramebuffer would already size the target, and then nothing
    // would have to grow.
    Framebuffer* f = manager->getOrCreate(kFramebufferAddress, 2, 64, 48);
    f->ramHashBytes = 64 * 2 * 48;
    f->modifiedKind = Framebuffer::ColorKind;
    memory.writeConsole(kFramebufferAddress, pictureBytes(64, 48));
    // The 3 given here is handed to performAndRecord again below, and the stored image is expected
    // to be found under it.
    manager->storeRAMImages(cache, memory.span(), 3);

    const uint64_t id = manager->acquireTileCopy(64, 48);
    std::set<RenderTarget*> resized;
    manager->performAndRecord(worker.get(), {FramebufferManager::makeTileCopyOperation(id, {kFramebufferAddress, 2, 0, 0, 0, 64, 48, 64, 0})},
                              scale, targets, resized, cache, *lib, nullptr, 3, 0);
    EXPECT_EQ(resized, std::set<RenderTarget*>{colorTarget(*f)});
    const TileCopy& copy = manager->tileCopies.at(id);
    EXPECT_TRUE(copy.colorTargetResized);
    const auto texels = crop(read(copy.texture.get()), copy.textureWidth, 0, 0, 128, 96);
    int wrong = 0;
    for (uint32_t y = 0; y < 96; y++) {
        for (uint32_t x = 0; x < 128; x++) wrong += texels[y * 128 + x] != expandedTexel(picturePixel(x / 2, y / 2));
    }
    EXPECT_EQ(wrong, 0);
}

// When depth was the last thing written, the colour target is out of date. The manager must
// convert depth to colour before the tile copy samples it, and the order of the recorded pipelines
// shows that.
TEST_F(ManagerGpuTest, ACopyOfAFramebufferLastDrawnAsDepthFirstCopiesTheDepthTarget) {
    auto recording = recordingWorker();
    Framebuffer* f = manager->getOrCreate(kFramebufferAddress, 2, 64, 48);
    f->usedAsDepth = 1;
    f->modifiedKind = Framebuffer::DepthKind;
    // The coordinates have two fraction bits, so 4 << 2 = 16 means pixel 4. The conversion should
    // be limited to this rectangle.
    f->modifiedRect = FixedRect(4 << 2, 2 << 2, 40 << 2, 30 << 2);
    RenderTarget* color = colorTarget(*f);
    RenderTarget* depth = targets.get({kFramebufferAddress, 64, 2, RenderTarget::Depth});
    color->resize(recording.get(), 128, 96);
    depth->resize(recording.get(), 128, 96);
    // Drops whatever the resizes recorded, so the pipelines and scissors found below belong to the
    // copy alone.
    recorded(*recording).commands.clear();

    const uint64_t id = manager->acquireTileCopy(64, 48);
    std::set<RenderTarget*> resized;
    manager->performAndRecord(recording.get(), {FramebufferManager::makeTileCopyOperation(id, {kFramebufferAddress, 2, 5, 0, 0, 64, 48, 64, 0})},
                              scale, targets, resized, cache, *lib, nullptr, 0, 0);
    EXPECT_TRUE(resized.empty());
    // The colour target is current again after the conversion, so a later copy need not repeat it.
    EXPECT_EQ(f->modifiedKind, uint32_t(Framebuffer::NotModified));
    using Kind = rhitest::RecordedCommand::Kind;
    std::vector<const void*> pipelines;
    for (const auto* command : recorded(*recording).all(Kind::SetPipeline)) pipelines.push_back(command->object);
    ASSERT_EQ(pipelines.size(), 2u);
    EXPECT_EQ(pipelines[0], lib->renderTargetDepthToColor.pipeline.get());
    EXPECT_EQ(pipelines[1], lib->tileCopy.pipeline.get());
    // The first scissors come from the depth conversion, which runs before the copy. They match
    // the modified rectangle in whole pixels.
    const rhi::RenderRect& area = recorded(*recording).first(Kind::Scissors)->scissors[0];
    EXPECT_EQ(area.left, 4);
    EXPECT_EQ(area.top, 2);
    EXPECT_EQ(area.right, 40);
    EXPECT_EQ(area.bottom, 30);
}

// Reinterpreting keeps the bytes of a row, so its texel count changes with the texel size, while
// the height stays the same.
TEST_F(ManagerGpuTest, ReinterpretationsScaleTheWidthByTheTexelSizeRatio) {
    Framebuffer* f = drawnFramebuffer(64, 48);
    (void)f;
    const uint64_t source = manager->acquireTileCopy(64, 48);
    std::set<RenderTarget*> resized;
    // The source copy is recorded too: the reinterpretation pass reads its texture.
    manager->performAndRecord(worker.get(), {FramebufferManager::makeTileCopyOperation(source, {kFramebufferAddress, 2, 0, 0, 0, 64, 32, 64, 0})},
                              scale, targets, resized, cache, *lib, nullptr, 0, 0);
    // The region is 64 x 32 pixels, which makes the source copy 128 x 64 texels. The widths in the
    // table below derive from this 128.
    ASSERT_EQ(manager->tileCopies.at(source).width, 128u);
    struct Case {
        const char* name;
        uint8_t sourceSiz, destinationSiz;
        uint32_t width;
        float horizontalScale;
    };
    // Doubling the texel size halves the width, 128 to 64, and the horizontal scale makes up for
    // it with 2. Halving the texel size gives 256 and 0.5.
    const Case cases[] = {
        {"16-bit read as 32-bit", 2, 3, 64, 2.0f},
        {"16-bit read as 8-bit", 2, 1, 256, 0.5f},
        {"same size, other format", 2, 2, 128, 1.0f},
    };
    // A shift of zero and a full mask leave values as they are, so the cases differ only in their
    // texel sizes.
    const uint32_t shift[2] = {0, 0}, mask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t destination = manager->acquireTileCopy(64, 32);
        // A palette hash the texture cache does not know: the placeholder stands in.
        const FramebufferOperation op = FramebufferManager::makeReinterpretOperation(
            source, c.sourceSiz, 0, destination, c.destinationSiz, 2, 1, 1, shift, mask, 0x1234, 0);
        manager->performAndRecord(worker.get(), {op}, scale, targets, resized, cache, *lib, nullptr, 0, 0);
        const TileCopy& d = manager->tileCopies.at(destination);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, 64u);
        EXPECT_EQ(d.horizontalScale, c.horizontalScale);
        EXPECT_EQ(d.textureWidth, (c.width + 31) & ~31u);
        ASSERT_NE(d.texture, nullptr);
        EXPECT_FALSE(manager->tileCopies.at(source).invalid);
        EXPECT_NE(manager->placeholderTexture, nullptr);
        // Ends the list for this case, so the next one records into a new list and can take up the
        // same descriptor set again.
        flush();
    }
    EXPECT_EQ(manager->reinterpretDescriptorSets.size(), 1u);  // reused by each list
}

// Reinterpretations chained in one list (a copy read as another format, that one again, and
// a copy into itself, as a damaged list may ask): each reads its source only once it has been
// written, no image is read and written by one pass, and the list stays valid.
TEST_F(ManagerGpuTest, ChainedReinterpretationsInOneListReadWhatTheLastOneWrote) {
    drawnFramebuffer(64, 48);
    const uint64_t source = manager->acquireTileCopy(64, 48);
    std::set<RenderTarget*> resized;
    manager->performAndRecord(worker.get(), {FramebufferManager::makeTileCopyOperation(source, {kAddress, 2, 0, 0, 0, 64, 32, 64, 0})},
                              scale, targets, resized, cache, *lib, nullptr, 0, 0);
    flush();
    // Messages from the setup are counted first, so only those the chain itself causes can fail
    // the test.
    const size_t messages = validationErrors().size();
    const uint64_t middle = manager->acquireTileCopy(64, 32), last = manager->acquireTileCopy(64, 32);
    const uint32_t shift[2] = {0, 0}, mask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // Source and destination share texel size and format, so each link should pass texels on
    // unchanged and keep the width of 128.
    auto reinterpret = [&](uint64_t from, uint64_t to) {
        return FramebufferManager::makeReinterpretOperation(from, 2, 0, to, 2, 0, 1, 1, shift, mask, 0, 0);
    };
    manager->performAndRecord(worker.get(), {reinterpret(source, middle), reinterpret(middle, last), reinterpret(last, last)}, scale,
                              targets, resized, cache, *lib, nullptr, 0, 0);
    flush();
    EXPECT_EQ(validationErrors().size(), messages);
    const TileCopy& end = manager->tileCopies.at(last);
    ASSERT_NE(end.texture, nullptr);
    EXPECT_EQ(end.width, 128u) << "the copy into itself left it as the chain made it";
    // Same size, same format all along: the last copy holds the source's texels.
    const auto first = read(manager->tileCopies.at(source).texture.get());
    const auto back = read(end.texture.get());
    const uint32_t stride = manager->tileCopies.at(source).textureWidth, endStride = end.textureWidth;
    // The two textures may have different row lengths, so each is cropped with its own stride
    // before the 128 x 64 used texels are compared.
    EXPECT_EQ(crop(back, endStride, 0, 0, 128, 64), crop(first, stride, 0, 0, 128, 64));
}

// Checks the recorded commands for shared work: copies from one target need a single resolve,
// pipeline and descriptor set, with a draw for each copy.
TEST_F(ManagerGpuTest, TwoCopiesOfOneMultisampledTargetResolveItOnceAndShareOnePass) {
    auto recording = recordingWorker();
    // Has to come before the target is first looked up and resized, so that its texture is made
    // with multisampling.
    targets.setMultisampling(makeMultisampling(4, true));
    Framebuffer* f = manager->getOrCreate(kFramebufferAddress, 2, 64, 48);
    RenderTarget* color = colorTarget(*f);
    color->resize(recording.get(), 128, 96);
    // Marks the samples as newer than the resolved texture. The first copy must then resolve, and
    // the second must find that already done.
    color->markResolveNeeded();
    recorded(*recording).commands.clear();

    const uint64_t a = manager->acquireTileCopy(16, 16), b = manager->acquireTileCopy(8, 8);
    std::set<RenderTarget*> resized;
    manager->performAndRecord(recording.get(),
                              {FramebufferManager::makeTileCopyOperation(a, {kFramebufferAddress, 2, 0, 0, 0, 16, 16, 16, 0}),
                               FramebufferManager::makeTileCopyOperation(b, {kFramebufferAddress, 2, 0, 8, 8, 16, 16, 8, 0})},
                              scale, targets, resized, cache, *lib, nullptr, 0, 0);
    using Kind = rhitest::RecordedCommand::Kind;
    const auto& list = recorded(*recording);
    EXPECT_EQ(list.all(Kind::ResolveTexture).size(), 1u);
    EXPECT_EQ(list.all(Kind::Draw).size(), 2u);
    EXPECT_EQ(list.all(Kind::SetPipeline).size(), 1u);
    EXPECT_EQ(list.all(Kind::SetGraphicsSet).size(), 1u);  // both read the same resolved texture
    EXPECT_EQ(list.all(Kind::Discard).size(), 2u);          // both copy textures are new
    // The second copy reads its rectangle from (16, 16) of the scaled target.
    const auto pushes = list.all(Kind::GraphicsPush);
    ASSERT_EQ(pushes.size(), 2u);
    const auto second = pushes[1]->as<interop::TextureCopyCB>();
    // The region starts at (8, 8) and is 8 x 8 pixels. At scale 2 both the offset and the size
    // become 16.
    EXPECT_EQ(second.uvScroll.x, 16.0f);
    EXPECT_EQ(second.uvScroll.y, 16.0f);
    EXPECT_EQ(second.uvScale.x, 16.0f);
    EXPECT_EQ(second.uvScale.y, 16.0f);
}

// No framebuffer was created at 0x200000, so there is nothing to copy from. The request must leave
// the command list empty rather than draw from a missing target.
TEST_F(ManagerGpuTest, ATileCopyWithoutItsFramebufferRecordsNothing) {
    auto recording = recordingWorker();
    const uint64_t id = manager->acquireTileCopy(16, 16);
    std::set<RenderTarget*> resized;
    manager->performAndRecord(recording.get(), {FramebufferManager::makeTileCopyOperation(id, {0x200000, 2, 0, 0, 0, 16, 16, 16, 0})},
                              scale, targets, resized, cache, *lib, nullptr, 0, 0);
    // The entry stays in the map and is marked invalid, so later users of the id can tell that it
    // holds no picture.
    EXPECT_TRUE(manager->tileCopies.at(id).invalid);
    EXPECT_TRUE(recorded(*recording).commands.empty());
}

}  // namespace
}  // namespace targettest
