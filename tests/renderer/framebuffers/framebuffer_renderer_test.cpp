// The framebuffer renderer's frame resources, instruction building and command recording, and
// the vertex processor's passes, on hand-built workloads recorded into a command list that
// keeps its commands.
#include <cmath>
#include <string>
#include <vector>

#include "framebuffer_renderer_fixture.h"
#include "framebuffers/framebuffer_manager.h"
#include "framebuffers/pixel_conversions.h"
#include "framebuffers/vertex_processor.h"
#include "shaders/descriptor_sets.h"

namespace fbrtest {
namespace {

using namespace Prism;
using rhitest::RecordedCommand;
using Kind = rhitest::RecordedCommand::Kind;

// ---------------------------------------------------------------- doubles

class CapturingUploader : public BufferUploader {
public:
    void submit(RenderWorker*, const std::vector<BufferUpload>& uploads) override {
        // Keeps the list instead of making buffers. The copied entries still point at the
        // renderer's own data, so they can be read only while that data lives.
        submitted = uploads;
        submits++;
    }
    std::vector<BufferUpload> submitted;
    int submits = 0;
};

// A texture cache of `slots` empty slots that answers every hash with one fixed use.
class FakeTextures : public FrameTextureSource {
public:
    void snapshot(TextureCacheSnapshot& out) override {
        out.textureIds.assign(slots, 0);
        // Ids start at 1, so slot 0 has id 1 and no slot is left with the id 0 that assign filled
        // in.
        for (uint32_t i = 0; i < slots; i++) out.textureIds[i] = i + 1;
        out.textures.assign(slots, TextureSlot{});
        out.replacementTextures.assign(slots, nullptr);
        out.freeTextureIndices = freeIndices;
        out.version = version;
        out.replacementMode = 0;
    }
    TextureUse useTexture(uint64_t hash, uint64_t) override {
        // The log lets a test prove which hashes were looked up, or that a framebuffer tile asked
        // for none.
        asked.push_back(hash);
        return use;
    }
    uint32_t slots = 0;
    uint32_t version = 1;
    std::vector<uint32_t> freeIndices;
    TextureUse use;
    std::vector<uint64_t> asked;
};

// ---------------------------------------------------------------- frame resources

TEST_F(FramebufferRendererTest, AFrameWithoutPairsStillUploadsItsConstantsAndAnEmptyIndexList) {
    // Starts the frame again with values other than those of SetUp, so that the two constants
    // checked below can't pass on the old ones.
    renderer->prepareDummyTargets(rec.get(), true, 0.5f, rhi::RenderMultisampling{});
    // The renderer owns the uploader after the reset below. This raw pointer is good only until
    // the uploader is replaced further down, so the captured uploads are read before that.
    auto* capture = new CapturingUploader;
    renderer->uploader.reset(capture);
    FakeTextures textures;
    renderer->updateTextureCache(textures);
    renderer->submitUploads(rec.get(), workload->drawBuffers, workload->outputBuffers);

    ASSERT_EQ(capture->submits, 1);
    ASSERT_EQ(capture->submitted.size(), 2u);
    const BufferUpload& indices = capture->submitted[0];
    EXPECT_EQ(indices.target, &renderer->renderIndicesBuffer);
    // An empty range is still submitted, with its stride, so the uploader has an entry from which
    // to make the buffer.
    EXPECT_EQ(indices.end - indices.begin, 0u);
    EXPECT_EQ(indices.stride, 20u);
    const BufferUpload& frame = capture->submitted[1];
    EXPECT_EQ(frame.target, &renderer->frameParamsBuffer);
    EXPECT_EQ(frame.end - frame.begin, 1u);
    EXPECT_EQ(frame.stride, 12u);
    const auto* params = static_cast<const interop::FrameParams*>(frame.data);
    EXPECT_EQ(params->viewUbershaders, 1u);
    EXPECT_EQ(params->ditherNoiseStrength, 0.5f);

    // The real uploader makes both buffers even for an empty list.
    renderer->uploader = std::make_unique<BufferUploader>(device_);
    renderer->submitUploads(rec.get(), workload->drawBuffers, workload->outputBuffers);
    renderer->recordSetup(rec.get(), {}, nullptr, nullptr, workload->outputBuffers);
    // The uploads have to finish before the buffers and the validation messages are checked.
    renderer->waitForUploaders();
    EXPECT_NE(renderer->frameParamsBuffer.buffer, nullptr);
    EXPECT_NE(renderer->renderIndicesBuffer.buffer, nullptr);
    EXPECT_TRUE(validationErrors().empty());
}

TEST_F(FramebufferRendererTest, TheTextureSetGrowsByHalfWhenTheCacheOutgrowsIt) {
    struct Step {
        uint32_t slots;
        uint32_t capacity;
        bool remade;
    };
    // The set must be larger than the slot count: 16 entries serve 15 slots but not 16. The new
    // sizes fit one and a half times the slots plus one: 10 gives 15 + 1 = 16, and 16 gives 24 + 1
    // = 25. The last step shows that a cache that shrinks to 3 slots keeps the larger set.
    const Step steps[] = {{10, 16, true}, {11, 16, false}, {15, 16, false}, {16, 25, true}, {3, 25, false}};
    FakeTextures textures;
    // Starts as null so that the first step counts as remade.
    const TextureArrayDescriptorSet* last = nullptr;
    for (const Step& step : steps) {
        textures.slots = step.slots;
        renderer->updateTextureCache(textures);
        renderer->submitUploads(rec.get(), workload->drawBuffers, workload->outputBuffers);
        ASSERT_NE(renderer->textureSet, nullptr);
        EXPECT_EQ(renderer->textureSet->textureArraySize, step.capacity) << step.slots << " slots";
        // Comparing the address tells a set that was kept from one that was made again, which the
        // size alone would not show.
        EXPECT_EQ(renderer->textureSet.get() != last, step.remade) << step.slots << " slots";
        last = renderer->textureSet.get();
    }
    renderer->waitForUploaders();
}

TEST_F(FramebufferRendererTest, FramebufferTilesTakeFreeIndicesThenNewOnesPastTheCache) {
    FramebufferManager manager;
    // Indexing the map creates the copy under the hash that the tiles below carry; the renderer
    // finds it by that hash.
    TileCopy& copy = manager.tileCopies[0xABCD];
    copy.id = 0xABCD;
    copy.width = 160;
    copy.height = 60;
    // The texture is larger than the copied area, 192 x 64 against 160 x 60, so the checks can
    // tell which of the two sizes a field was taken from.
    copy.textureWidth = 192;
    copy.textureHeight = 64;
    copy.ulScaleFlag = 1;
    copy.texelShift[0] = 1;
    copy.texelMask[1] = 0xFF;

    struct Case {
        std::vector<uint32_t> freeIndices;
        uint32_t first, second, countAfter;
    };
    // The cache has 10 slots, so new indices start at 10. With no free index the two valid tiles
    // get 10 and 11 and the count becomes 12. With 3 free, the first takes 3 and the second 10.
    // With 2 and 7 free, the list is used from its back, 7 then 2, and the count stays 10.
    const Case cases[] = {{{}, 10, 11, 12}, {{3}, 3, 10, 11}, {{2, 7}, 7, 2, 10}};
    for (const Case& c : cases) {
        FakeTextures textures;
        textures.slots = 10;
        textures.freeIndices = c.freeIndices;
        renderer->updateTextureCache(textures);
        DrawCallTile tiles[3] = {};
        for (DrawCallTile& t : tiles) {
            t.valid = 1;
            t.fromFramebuffer = 1;
            t.textureHash = 0xABCD;
            t.framebufferWidth = 320;
            t.framebufferHeight = 240;
            t.needsTileCopy = 1;
        }
        // The invalid tile sits between two valid ones, so an index wrongly spent on it would show
        // up as a wrong index in the third tile.
        tiles[1].valid = 0;
        interop::GPUTile gpu[3] = {};
        // With every bit set, the result shows exactly which bits are rewritten.
        gpu[0].flags = 0xFFFFFFFFu;
        renderer->updateTextureDescriptors(tiles, 3, gpu, manager, textures, 5);

        EXPECT_EQ(gpu[0].textureIndex, c.first);
        EXPECT_EQ(gpu[2].textureIndex, c.second);
        EXPECT_EQ(gpu[1].textureIndex, 0u) << "an invalid tile is left alone";
        EXPECT_EQ(renderer->textureCount, c.countAfter);
        // The scale is the copied area over the framebuffer: 160 / 320 = 0.5 across and 60 / 240 =
        // 0.25 down.
        EXPECT_EQ(gpu[0].tcScale.x, 0.5f);
        EXPECT_EQ(gpu[0].tcScale.y, 0.25f);
        EXPECT_EQ(gpu[0].ulScale.x, 0.5f) << "the copy scales its upper-left offset";
        // Dimensions come from the texture's width, 192, and not from the 160 that was copied.
        EXPECT_EQ(gpu[0].textureDimensions.x, 192.0f);
        EXPECT_EQ(gpu[0].texelShift.x, 1u);
        EXPECT_EQ(gpu[0].texelMask.y, 0xFFu);
        // The tile needs its copy, so the low bits are 1 XOR 7 = 6. Bit 5 is above the replaced
        // range and stays set.
        EXPECT_EQ(gpu[0].flags, 0xFFFFFFE0u | 6u) << "bits 0-4 are the copy need XOR 7, the rest kept";
        // One descriptor write is queued for each valid tile, also when its index came from the
        // free list, because the slot now has to show the copy.
        ASSERT_EQ(renderer->pendingTextureWrites.size(), 2u);
        EXPECT_EQ(renderer->pendingTextureWrites[1].index, c.second);
        EXPECT_TRUE(textures.asked.empty());
    }

    // A tile whose copy does not exist stays as it was.
    FakeTextures textures;
    // Taking a new snapshot also drops the two writes left by the last case, which is why the
    // pending list can be expected empty at the end.
    renderer->updateTextureCache(textures);
    DrawCallTile missing = {};
    missing.valid = 1;
    missing.fromFramebuffer = 1;
    missing.textureHash = 0x1234;
    interop::GPUTile untouched = {};
    // A value the renderer would not choose here, so an overwrite would be seen.
    untouched.textureIndex = 99;
    renderer->updateTextureDescriptors(&missing, 1, &untouched, manager, textures, 5);
    EXPECT_EQ(untouched.textureIndex, 99u);
    EXPECT_TRUE(renderer->pendingTextureWrites.empty());
}

TEST_F(FramebufferRendererTest, CacheTilesMarkTMEMOverrunOnlyForRawTMEM) {
    struct Case {
        bool decoded, exceeds, mipmaps, halfShift;
        uint32_t flags;
    };
    // The overrun flag appears only when the texture is not decoded: the second case exceeds TMEM
    // too, but gets the decoded flag alone. The last case shows that the mipmap and half-shift
    // flags add to the decoded one.
    const Case cases[] = {
        {false, true, false, false, GPU_TILE_FLAG_EXCEEDS_TMEM},
        {true, true, false, false, GPU_TILE_FLAG_DECODED},
        {false, false, false, false, 0},
        {true, false, true, true, GPU_TILE_FLAG_DECODED | GPU_TILE_FLAG_MIPMAPS | GPU_TILE_FLAG_HALF_SHIFT},
    };
    FramebufferManager manager;
    for (const Case& c : cases) {
        FakeTextures textures;
        // The index comes straight from the source's answer, so this path needs no cache snapshot
        // first.
        textures.use.index = 4;
        textures.use.tcScale = {2.0f, 0.5f};
        textures.use.dimensions = {64.0f, 32.0f, 1.0f};
        textures.use.decoded = c.decoded;
        textures.use.mipmaps = c.mipmaps;
        textures.use.halfShift = c.halfShift;
        DrawCallTile tile = {};
        tile.valid = 1;
        tile.textureHash = 0x77;
        tile.exceedsTMEM = c.exceeds;
        interop::GPUTile gpu = {};
        gpu.flags = 0x3Fu | 0x100u;  // stale low bits, and a higher bit that must stay
        // Stale shifts, to show that a cache tile resets them: the checks below want a shift of 0
        // and a mask with all bits set, which change no coordinate.
        gpu.texelShift = {3, 3};
        renderer->updateTextureDescriptors(&tile, 1, &gpu, manager, textures, 9);
        // All six low bits are replaced here, one more than for a framebuffer tile, which keeps
        // bit 5. The third case proves it, with no flag left but 0x100.
        EXPECT_EQ(gpu.flags, c.flags | 0x100u) << "decoded " << c.decoded << " exceeds " << c.exceeds;
        EXPECT_EQ(gpu.textureIndex, 4u);
        EXPECT_EQ(gpu.ulScale.x, 2.0f);
        EXPECT_EQ(gpu.tcScale.y, 0.5f);
        EXPECT_EQ(gpu.texelShift.x, 0u);
        EXPECT_EQ(gpu.texelMask.x, 0xFFFFFFFFu);
        // One tile must lead to one lookup, since the lookup also tells the source that the
        // texture is in use.
        ASSERT_EQ(textures.asked.size(), 1u);
        EXPECT_EQ(textures.asked[0], 0x77u);
    }
}

// ---------------------------------------------------------------- instructions

TEST_F(FramebufferRendererTest, APairWithOnlyNullScissorsBuildsNoList) {
    startPair();
    addProjection(Projection::TypeRectangle);
    // A default rectangle is the null scissor. Such a draw is dropped while building, so it gets
    // no instruction and no render index.
    addDraw(otherMode(0, kCycleOne), FixedRect());
    addDraw(otherMode(0, kCycleOne), FixedRect());
    build();
    ASSERT_EQ(renderer->recordCount, 1u);
    const FramebufferRecord& record = renderer->framebufferRecords[0];
    EXPECT_TRUE(record.instructionLists.empty());
    EXPECT_TRUE(record.listOrder.empty());
    EXPECT_TRUE(renderer->instructions.empty());
    EXPECT_TRUE(renderer->renderIndices.empty());
    // The record still owns its parameters and both depth sets, so a pair that draws nothing is as
    // complete as one that does.
    EXPECT_NE(record.paramsBuffer, nullptr);
    EXPECT_NE(record.depthReadSet, nullptr);
    EXPECT_NE(record.depthWriteSet, nullptr);
}

TEST_F(FramebufferRendererTest, TheDrawCallLimitStopsBuildingEvenInsideAProjection) {
    startPair();
    // Two projections of three draws make six calls, so a limit of 5 has to stop after the second
    // draw of the second projection.
    for (int p = 0; p < 2; p++) {
        addProjection(Projection::TypeRectangle);
        for (int d = 0; d < 3; d++) addDraw(otherMode(0, kCycleOne));
    }
    const struct {
        uint32_t limit, built;
    } cases[] = {{0, 0}, {5, 5}, {6, 6}, {~0u, 6}};
    for (const auto& c : cases) {
        // Without a new frame the builds would add up, and framebufferRecords[0] would still be
        // that of the first limit.
        renderer->prepareDummyTargets(rec.get(), false, 1.0f, rhi::RenderMultisampling{});
        build(true, 4.0f / 3.0f, 4.0f / 3.0f, c.limit);
        EXPECT_EQ(renderer->instructions.size(), c.built) << "limit " << c.limit;
        EXPECT_EQ(renderer->renderIndices.size(), c.built);
        const FramebufferRecord& record = renderer->framebufferRecords[0];
        // Draws from both projections share one list; a limit of 0 opens none.
        EXPECT_EQ(record.instructionLists.size(), c.built == 0 ? 0u : 1u);
        // Instances are numbered from zero across the projections, so the last of 5 draws has
        // index 4.
        if (c.built != 0) { EXPECT_EQ(renderer->renderIndices.back().instanceIndex, c.built - 1); }
    }
}

TEST_F(FramebufferRendererTest, TheDrawnAreaStretchesOnlyWhenItHasTheSourceAspect) {
    const struct {
        uint32_t width;
        rhi::RenderRect scissor;
    } cases[] = {
        // 320 x 240 at 4:3 shown at 16:9: every edge moves three quarters of the way to the middle.
        {320, {80, 0, 560, 480}},
        // 256 x 240 is 16:15, a fifth away from 4:3: no stretch.
        {256, {0, 0, 512, 480}},
    };
    for (const auto& c : cases) {
        workload->reset();
        startPair(c.width, 240);
        addProjection(Projection::TypeTriangle);
        addDraw(otherMode(0, kCycleOne), px(0, 0, int32_t(c.width), 240));
        renderer->prepareDummyTargets(rec.get(), false, 1.0f, rhi::RenderMultisampling{});
        // The stretch is (4/3) / (16/9) = 0.75 around the middle column, 160. The left edge goes
        // from 0 to 160 - 160 x 0.75 = 40, which is 80 at scale 2, and the right edge from 320 to
        // 280, which is 560. Heights are not stretched. The 256-wide picture keeps its right edge
        // at 256 x 2 = 512.
        build(true, 4.0f / 3.0f, 16.0f / 9.0f);
        ASSERT_EQ(renderer->instructions.size(), 1u);
        const RenderInstruction& I = renderer->instructions[0];
        // A triangle projection gives this kind, while a perspective one gives Triangles.
        EXPECT_EQ(I.kind, uint32_t(RenderInstruction::RDPTriangles));
        EXPECT_EQ(I.scissor.left, c.scissor.left) << c.width;
        EXPECT_EQ(I.scissor.right, c.scissor.right) << c.width;
        EXPECT_EQ(I.scissor.bottom, c.scissor.bottom) << c.width;
    }
}

TEST(ConvertScissor, MapsQuarterPixelsToTargetPixelsAroundTheOrigins) {
    struct Case {
        const char* what;
        FixedRect rect;
        float2 scale;
        float stretch, g;
        int32_t shift;
        uint16_t lo, ro;
        rhi::RenderRect out;
    };
    // Edges are rounded up to whole console pixels before they are scaled: in the last case 0.25,
    // 0.5, 1.75 and 2.25 become 1, 1, 2 and 3, then 2, 2, 4 and 6. In the snapped case the left
    // edge is 13 x 2.5 = 32.5, which drops to 30, a multiple of 3, and the shift of 1 makes it 29;
    // the right edge is 750, already a multiple, and becomes 749. In the stretched case the right
    // edge moves from 640 to 560 while the anchored left one stays at 0.
    const Case cases[] = {
        {"plain at scale 2", FixedRect(0, 0, 1280, 960), {2, 2}, 1, 0, 0, 2048, 2048, {0, 0, 640, 480}},
        {"null", FixedRect(), {2, 2}, 1, 0, 0, 2048, 2048, {0, 0, 0, 0}},
        {"stretched, left edge on the left origin", px(0, 0, 320, 240), {2, 2}, 0.75f, 1, 0, 0, 2048, {0, 0, 560, 480}},
        // Anchored edges snap to whole multiples of the rounded vertical scale, then shift.
        {"snapped and shifted", px(13, 0, 300, 100), {2.5f, 3}, 1, 1, 1, 0, 1024, {29, 0, 749, 300}},
        // A vertical scale below one half rounds to zero: the snap then uses one.
        {"tiny vertical scale", px(10, 0, 100, 50), {2, 0.4f}, 1, 1, 0, 0, 2048, {20, 0, 200, 20}},
        {"edges rounded up to whole pixels", FixedRect(1, 2, 7, 9), {2, 2}, 1, 0, 0, 2048, 2048, {2, 2, 4, 6}},
    };
    for (const Case& c : cases) {
        // The native width of 320 puts the middle of the stretch at column 160.
        const rhi::RenderRect r = convertScissor(c.rect, c.scale, 320, c.stretch, c.g, c.shift, c.lo, c.ro);
        EXPECT_EQ(r.left, c.out.left) << c.what;
        EXPECT_EQ(r.top, c.out.top) << c.what;
        EXPECT_EQ(r.right, c.out.right) << c.what;
        EXPECT_EQ(r.bottom, c.out.bottom) << c.what;
    }
}

TEST_F(FramebufferRendererTest, PipelinesComeFromTheCacheOrTheUbershaderByDepthAndCoverage) {
    struct Case {
        const char* what;
        uint64_t mode;
        int uber;
    };
    // The expected number is 1 for compare, 2 for update and 4 for coverage, added up. Coverage
    // with update is 4 + 2 = 6. Decal drops the compare but keeps the update, which leaves 2, and
    // copy mode drops both.
    const Case cases[] = {
        {"copy never compares nor updates", otherMode(kZCompare | kZUpdate, kCycleCopy), 0},
        {"copy keeps coverage", otherMode(kZCompare | kZUpdate | kCvgWrap, kCycleCopy), 4},
        {"decal compares nothing but updates", otherMode(kZCompare | kZUpdate | kZModeDecal, kCycleOne), 2},
        {"one cycle, compare and update", otherMode(kZCompare | kZUpdate, kCycleOne), 3},
        {"two cycles, compare", otherMode(kZCompare, kCycleTwo), 1},
        {"coverage wrap", otherMode(kCvgWrap | kZUpdate, kCycleOne), 6},
    };
    startPair();
    addProjection3D();
    // One draw per case in one projection, so instruction i belongs to case i.
    for (const Case& c : cases) addDraw(c.mode);
    build();
    ASSERT_EQ(renderer->instructions.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(renderer->instructions[i].kind, uint32_t(RenderInstruction::Triangles));
        EXPECT_EQ(pipelines.uberIndex(renderer->instructions[i].pipeline), cases[i].uber) << cases[i].what;
    }

    // A specialised pipeline wins, unless the ubershaders are forced.
    ShaderDescription special;
    // Only the two mode words are filled in, as addDraw does, so this description hashes like that
    // of the fourth draw.
    special.omL = uint32_t(cases[3].mode);
    special.omH = uint32_t(cases[3].mode >> 32);
    // Indexing the map creates the token. A map keeps its elements in place, so the pointer stays
    // good for the comparison.
    const rhi::RenderPipeline* token = &pipelines.specialized[special.hash()];
    renderer->prepareDummyTargets(rec.get(), false, 1.0f, rhi::RenderMultisampling{});
    build();
    EXPECT_EQ(renderer->instructions[3].pipeline, token);
    // The third draw has another mode and therefore another hash, so it still falls back to its
    // ubershader.
    EXPECT_EQ(pipelines.uberIndex(renderer->instructions[2].pipeline), 2);
    // The specialised token stays registered, so only this switch can explain the return to
    // ubershader 3.
    ubershadersOnly = true;
    renderer->prepareDummyTargets(rec.get(), false, 1.0f, rhi::RenderMultisampling{});
    build();
    EXPECT_EQ(pipelines.uberIndex(renderer->instructions[3].pipeline), 3);
}

TEST_F(FramebufferRendererTest, DrawsInsideAVertexTestRunUseTheTestedIndices) {
    startPair();
    addProjection3D();
    const uint64_t opaque = otherMode(kZCompare | kZUpdate, kCycleOne);
    addDraw(opaque);                                  // 0: before any run
    // Opens a run: the draws after it, up to a closing call or the end of the pair, read indices
    // that the vertex test has written.
    DrawCall& test = addDraw(opaque);                 // 1: opens a run
    test.vertexTestState = 1;
    test.vertexTestIndex = 7;
    addDraw(opaque, px(0, 0, 320, 240), 2);           // 2
    addDraw(opaque);                                  // 3
    addDraw(opaque).vertexTestState = 2;              // 4: closes it
    addDraw(opaque);                                  // 5: plain again
    addDraw(opaque).vertexTestState = 1;              // 6: a second run
    addDraw(opaque);                                  // 7
    build();

    const auto& I = renderer->instructions;
    ASSERT_EQ(I.size(), 8u);
    // Kind 6 is the vertex test, and the closing call yields kind 0, which draws nothing. Inside a
    // run, starts count through the tested indices: draw 2 starts at 0 and its two triangles take
    // six, so draw 3 starts at 6. Draw 5 is outside a run and uses its own start, 3 x 5 = 15, with
    // flag 0. The second run continues at 9, after the nine indices of the first.
    const struct {
        uint32_t kind, start, flags;
    } expected[] = {{2, 0, 0}, {6, 0, 0}, {2, 0, 1}, {2, 6, 1}, {0, 0, 0}, {2, 15, 0}, {6, 0, 0}, {2, 9, 1}};
    for (size_t i = 0; i < I.size(); i++) {
        EXPECT_EQ(I[i].kind, expected[i].kind) << i;
        if (I[i].kind == RenderInstruction::Triangles) {
            EXPECT_EQ(I[i].start, expected[i].start) << i;
            EXPECT_EQ(I[i].flags, expected[i].flags) << i;
        }
    }
    EXPECT_EQ(I[1].vertexTest.vertexIndex, 7u);
    // The source starts just behind the opening call's own triangle: its start is 3, plus three
    // indices, which is where draw 2 begins.
    EXPECT_EQ(I[1].vertexTest.srcIndexStart, 3u + 3u);
    EXPECT_EQ(I[1].vertexTest.dstIndexStart, 0u);
    // Draw 2 brings six indices and draw 3 brings three. The opening and closing calls are not
    // counted.
    EXPECT_EQ(I[1].vertexTest.indexCount, 9u);
    EXPECT_EQ(I[1].vertexTest.resolutionScale.x, 2.0f);
    EXPECT_EQ(I[6].vertexTest.dstIndexStart, 9u);
    // This run is never closed; it ends with the pair and covers draw 7 alone.
    EXPECT_EQ(I[6].vertexTest.indexCount, 3u);
}

// A 16-bit fill word is two pixels: the upper half for even columns, the lower half for odd
// ones. A fill of columns 3 to 9 at scale 2 clears with the upper half, then clears the odd
// columns 3, 5, 7 and 9 (target pixels 6-8, ..., 18-20) with the lower half; colour and depth
// alike. Equal halves need no columns.
TEST_F(FramebufferRendererTest, AFillWordOfTwoHalvesClearsTheOddColumnsWithItsLowerHalf) {
    const struct {
        const char* what;
        bool withColor;
        uint32_t fill;
        Float4 even, odd;
        uint32_t columns;
    } cases[] = {
        {"colour", true, 0xF80107C1u, decodeRGBA16(0xF801), decodeRGBA16(0x07C1), 4},
        {"depth", false, 0xFFFC0000u, Float4(decodeDepth16(0xFFFC), 0, 0, 0), Float4(decodeDepth16(0), 0, 0, 0), 4},
        {"equal halves", true, 0x07C107C1u, decodeRGBA16(0x07C1), decodeRGBA16(0x07C1), 0},
    };
    for (const auto& c : cases) {
        workload->reset();
        startPair();
        addProjection(Projection::TypeRectangle);
        DrawCall& fill = addDraw(otherMode(0, kCycleFill));
        // The right edge is 39 quarter pixels, or 9.75 pixels, and rounds up to 10, so column 9 is
        // the last one filled. At scale 2 the rectangle runs from 6 to 20.
        fill.rect = FixedRect(3 * 4, 0, 10 * 4 - 1, 240 * 4);
        fill.fillColor = c.fill;
        // Starts a new frame so that the clear columns and instructions of the previous case are
        // gone.
        renderer->prepareDummyTargets(rec.get(), false, 1.0f, rhi::RenderMultisampling{});
        // Without a colour target the same fill goes to depth, and each half is decoded as a
        // 16-bit depth value.
        build(c.withColor);
        ASSERT_EQ(renderer->instructions.size(), 1u) << c.what;
        const RenderInstruction& I = renderer->instructions[0];
        EXPECT_EQ(I.clearRect.left, 6) << c.what;
        EXPECT_EQ(I.clearRect.right, 20) << c.what;
        const float even[4] = {c.even.x, c.even.y, c.even.z, c.even.w}, odd[4] = {c.odd.x, c.odd.y, c.odd.z, c.odd.w};
        for (int k = 0; k < 4; k++) EXPECT_EQ(I.clearValue[k], even[k]) << c.what << " " << k;
        // Equal halves give no columns, since one clear already has the right value everywhere.
        ASSERT_EQ(I.clearColumnCount, c.columns) << c.what;
        for (uint32_t i = 0; i < c.columns; i++) {
            const rhi::RenderRect& r = renderer->clearColumns[I.clearColumnStart + i];
            // A console column is two target pixels wide and odd columns are two columns apart, so
            // the rectangles step by four: 6-8, 10-12, 14-16 and 18-20.
            EXPECT_EQ(r.left, int32_t(6 + 4 * i)) << c.what << " column " << i;
            EXPECT_EQ(r.right, int32_t(8 + 4 * i)) << c.what << " column " << i;
            EXPECT_EQ(r.bottom, 480) << c.what << " column " << i;
        }
        // The odd value is meaningful only when there are columns to clear with it.
        if (c.columns != 0) {
            for (int k = 0; k < 4; k++) EXPECT_EQ(I.clearOddValue[k], odd[k]) << c.what << " " << k;
        }
    }
}

TEST_F(FramebufferRendererTest, FillDrawsClearWithTheirColourDepthOrHighlight) {
    struct Case {
        const char* what;
        bool withColor;
        uint8_t siz;
        uint32_t fill, highlight;
        Float4 value;
    };
    // The colour size decides how the fill word is read: 2 takes a 16-bit half, and 3 takes four
    // bytes. For the coverage byte, 0x44 is 01000100 in binary; rotated left by three bits it is
    // 00100010, or 0x22.
    const Case cases[] = {
        {"16-bit colour", true, 2, 0xF801F801u, 0, decodeRGBA16(0xF801)},
        // The fourth byte held as the target's coverage: 0x44 rotated left by three bits.
        {"32-bit colour", true, 3, 0x11223344u, 0, Float4(0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x22 / 255.0f)},
        {"highlight wins", true, 2, 0xF801F801u, 0xFF0000FFu, decodeRGBA32(0xFF0000FFu)},
        {"depth without colour", false, 2, 0xFFFCFFFCu, 0, Float4(decodeDepth16(0xFFFC), 0, 0, 0)},
    };
    for (const Case& c : cases) {
        workload->reset();
        startPair();
        // Must follow startPair, which creates the pair whose size is replaced here.
        workload->fbPairs[0].colorSiz = c.siz;
        addProjection(Projection::TypeRectangle);
        DrawCall& fill = addDraw(otherMode(0, kCycleFill));
        fill.fillColor = c.fill;
        // A tag other than zero takes the place of the fill colour; zero leaves the fill colour in
        // use.
        fill.tag = c.highlight;
        renderer->prepareDummyTargets(rec.get(), false, 1.0f, rhi::RenderMultisampling{});
        build(c.withColor);
        ASSERT_EQ(renderer->instructions.size(), 1u);
        const RenderInstruction& I = renderer->instructions[0];
        EXPECT_EQ(I.kind, uint32_t(RenderInstruction::Clear)) << c.what;
        EXPECT_EQ(I.clearValue[0], c.value.x) << c.what;
        EXPECT_EQ(I.clearValue[1], c.value.y) << c.what;
        EXPECT_EQ(I.clearValue[2], c.value.z) << c.what;
        EXPECT_EQ(I.clearValue[3], c.value.w) << c.what;
        // The fill's rectangle equals its scissor, the whole 320 x 240 picture, so the clear
        // reaches all 640 x 480 target pixels.
        EXPECT_EQ(I.clearRect.right, 640) << c.what;
        EXPECT_EQ(I.clearRect.bottom, 480) << c.what;
    }
}

TEST_F(FramebufferRendererTest, RectanglesStretchUnlessTheySampleAFramebuffer) {
    // A rectangle anchored to the left origin (followed fully), not covering the drawn area,
    // shown at 16:9 with a misalignment of 2. Stretched, its left edge stays on the origin and
    // moves by the misalignment; its right edge (no origin) sits on the middle, where the stretch
    // leaves it.
    for (const bool fromFramebuffer : {false, true}) {
        workload->reset();
        startPair();
        workload->drawCallTiles.resize(1);
        // This flag is the sole difference between the two passes, so a different result can come
        // only from the tile's source.
        workload->drawCallTiles[0].fromFramebuffer = fromFramebuffer;
        addProjection(Projection::TypeRectangle);
        DrawCall& rect = addDraw(otherMode(0, kCycleOne), px(0, 0, 320, 240));
        // The scissor stays at the full picture while the rectangle covers its upper-left quarter.
        rect.rect = px(0, 0, 160, 120);
        rect.rectOriginLeft = 0;
        // Ties the draw to the single tile made above, where the renderer finds the framebuffer
        // flag.
        rect.tileIndex = 0;
        rect.tileCount = 1;
        rect.extendedMode = 0;
        horizontalMisalignment = 2.0f;
        originFactor = 1.0f;
        renderer->prepareDummyTargets(rec.get(), false, 1.0f, rhi::RenderMultisampling{});
        build(true, 4.0f / 3.0f, 16.0f / 9.0f);
        ASSERT_EQ(renderer->instructions.size(), 1u);
        const RenderInstruction& I = renderer->instructions[0];
        EXPECT_EQ(I.kind, uint32_t(RenderInstruction::Rectangle));
        const float vpW = 640.0f;
        // x0 = 0 on the left origin, minus the shift when stretched; x1 = 160 stretched around 160.
        const float x0 = fromFramebuffer ? 0.0f : -2.0f;
        const float x1 = 320.0f;
        // Scale is the rectangle's width over the viewport's: 322 / 640 when stretched, because
        // the left edge moved out by 2, and 320 / 640 when not.
        EXPECT_FLOAT_EQ(I.screenScale.x, (x1 - x0) / vpW) << fromFramebuffer;
        EXPECT_FLOAT_EQ(I.screenScale.y, 240.0f / 480.0f);
        // The offset is the distance from the viewport's middle to the rectangle's, in units of
        // half a viewport. Clip space is 2 wide, so 1 / 640 is half a target pixel, here to the
        // right.
        EXPECT_FLOAT_EQ(I.screenOffset.x, (x0 + (x1 - x0) / 2 - vpW / 2) / (vpW / 2) + 1 / vpW) << fromFramebuffer;
        // Clip space points up, so the rectangle's middle at 120 gives (240 - 120) / 240 = 0.5.
        // The half pixel is subtracted, which moves it down.
        EXPECT_FLOAT_EQ(I.screenOffset.y, (240.0f - 120.0f) / 240.0f - 1 / 480.0f);
    }
}

// ---------------------------------------------------------------- recording

// The commands after the pair's first bindings (its viewport), by name; framebuffers tell
// which, sets their index.
std::vector<std::string> trace(const rhitest::RecordingCommandList& list, const TargetFramebuffer& targets) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < list.commands.size() && list.commands[i].kind != Kind::Viewports) i++;
    // Steps over the viewport itself. If the list has none, i is already past the end and the
    // trace is empty.
    for (i++; i < list.commands.size(); i++) {
        const RecordedCommand& c = list.commands[i];
        switch (c.kind) {
        case Kind::Barriers: out.push_back("barriers"); break;
        case Kind::SetPipeline: out.push_back("pipeline"); break;
        case Kind::SetGraphicsLayout: out.push_back("layout"); break;
        case Kind::SetComputeLayout: out.push_back("compute layout"); break;
        case Kind::SetGraphicsSet: out.push_back("set " + std::to_string(c.index)); break;
        case Kind::SetComputeSet: out.push_back("compute set " + std::to_string(c.index)); break;
        case Kind::GraphicsPush: out.push_back("push"); break;
        case Kind::ComputePush: out.push_back("compute push"); break;
        case Kind::VertexBuffers: out.push_back("vertices"); break;
        case Kind::IndexBuffer: out.push_back("indices"); break;
        case Kind::Viewports: out.push_back("viewport"); break;
        case Kind::Scissors: out.push_back("scissor"); break;
        case Kind::SetFramebuffer:
            // Any framebuffer other than the read-only one is reported by the plain name, so a
            // trace doesn't tell apart further framebuffers.
            out.push_back(c.object == targets.readOnlyDepthFramebuffer.get() ? "read-only framebuffer" : "framebuffer");
            break;
        // A clear without rectangles covers the whole target, and the two names keep that visible
        // in a trace.
        case Kind::ClearColor: out.push_back(c.scissors.empty() ? "clear" : "clear rect"); break;
        case Kind::ClearDepth: out.push_back(c.scissors.empty() ? "clear depth" : "clear depth rect"); break;
        case Kind::Draw: out.push_back("draw"); break;
        case Kind::DrawIndexed: out.push_back("draw indexed"); break;
        case Kind::Dispatch: out.push_back("dispatch"); break;
        // A command of another kind still takes a place in the trace, so an unexpected one makes
        // the comparison fail instead of going unseen.
        default: out.push_back("other"); break;
        }
    }
    return out;
}

using Trace = std::vector<std::string>;

TEST_F(FramebufferRendererTest, AnEmptyScissorRecordsNothingAndTheNextDrawStillSwitches) {
    startPair();
    addProjection3D();
    const uint64_t decal = otherMode(kZCompare | kZModeDecal, kCycleOne);
    // Left and right are equal, so this scissor has no width. The draw must not count as the one
    // that set the scissor, pipeline or depth state, or the next draw would skip commands it
    // needs.
    addDraw(decal, px(10, 10, 10, 20));
    addDraw(decal);
    build();
    const Trace expected = {"vertices", "indices",
                            // The second draw: depth goes read-only, then scissor, pipeline, constants, draw.
                            "barriers", "read-only framebuffer", "set 3", "scissor", "pipeline", "push", "draw indexed"};
    EXPECT_EQ(trace(record(), targets), expected);
}

TEST_F(FramebufferRendererTest, ARepeatedScissorAndPipelineRecordOnlyConstantsAndTheDraw) {
    startPair();
    addProjection3D();
    const uint64_t opaque = otherMode(kZCompare | kZUpdate, kCycleOne);
    addDraw(opaque);
    addDraw(opaque);
    build();
    // The second draw has the same scissor, mode and depth state, so those are not recorded again.
    // Its constants are, since they carry its own render index.
    const Trace expected = {"vertices", "indices", "scissor", "pipeline", "push", "draw indexed", "push", "draw indexed"};
    auto& list = record();
    EXPECT_EQ(trace(list, targets), expected);
    const auto pushes = list.all(Kind::GraphicsPush);
    ASSERT_EQ(pushes.size(), 2u);
    // The pushed index tells the shaders which draw's data to read, so it has to be 1 for the
    // second draw.
    EXPECT_EQ(pushes[1]->as<interop::RasterParams>().renderIndex, 1u);
    const auto draws = list.all(Kind::DrawIndexed);
    EXPECT_EQ(draws[1]->counts[0], 3u);
    EXPECT_EQ(draws[1]->counts[2], 3u) << "the second draw's first index";
}

TEST_F(FramebufferRendererTest, DecalDrawsSwitchToTheReadOnlyDepthFramebufferAndBack) {
    startPair();
    addProjection3D();
    addDraw(otherMode(kZCompare | kZModeDecal, kCycleOne));  // decal
    addDraw(otherMode(kZCompare | kZUpdate, kCycleOne));     // writes depth
    addDraw(otherMode(kZCompare | kZModeDecal, kCycleOne));  // decal
    // With neither compare nor update its pipeline is ubershader 0. The decal draw before it got
    // the same one, because decal drops the compare, so no pipeline command is expected either.
    addDraw(otherMode(0, kCycleOne));                        // neither: stays read-only
    build();
    // Set 3 is bound again with every depth switch, because the depth read and depth write states
    // have their own descriptor sets. The scissor appears once, as the four draws share it.
    const Trace expected = {
        "vertices", "indices", "barriers", "read-only framebuffer", "set 3", "scissor", "pipeline", "push", "draw indexed",
        "barriers", "framebuffer", "set 3", "pipeline", "push", "draw indexed",
        "barriers", "read-only framebuffer", "set 3", "pipeline", "push", "draw indexed",
        "push", "draw indexed",
    };
    auto& list = record();
    EXPECT_EQ(trace(list, targets), expected);
    std::vector<rhi::RenderTextureLayout> depthLayouts;
    for (const auto* b : list.all(Kind::Barriers)) {
        for (const auto& t : b->textures) {
            // A barrier may also carry the colour target, so only the layouts of the depth texture
            // are collected.
            if (t.texture == depth->texture.get()) depthLayouts.push_back(t.layout);
        }
    }
    using L = rhi::RenderTextureLayout;
    // The first entry is the pair's opening barrier, which makes depth writable; the other three
    // are the switches for the first three draws.
    EXPECT_EQ(depthLayouts, (std::vector<L>{L::DEPTH_WRITE, L::DEPTH_READ, L::DEPTH_WRITE, L::DEPTH_READ}));
}

TEST_F(FramebufferRendererTest, AClearOfTheWholeTargetHasNoRectangle) {
    startPair();
    addProjection(Projection::TypeRectangle);
    addDraw(otherMode(0, kCycleFill), px(0, 0, 320, 240));
    // One row short of the picture, 239 x 2 = 478 target rows, which is enough to need a
    // rectangle.
    addDraw(otherMode(0, kCycleFill), px(0, 0, 320, 239));
    build();
    auto& list = record();
    const auto clears = list.all(Kind::ClearColor);
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_TRUE(clears[0]->scissors.empty());
    ASSERT_EQ(clears[1]->scissors.size(), 1u);
    EXPECT_EQ(clears[1]->scissors[0].bottom, 478);
    EXPECT_EQ(clears[1]->scissors[0].right, 640);
}

TEST_F(FramebufferRendererTest, AVertexDepthTestMakesTheNextDrawBindItsBuffersAndScissorAgain) {
    startPair();
    addProjection3D();
    // Comparing without updating doesn't force a switch by itself, so the first draw stays on the
    // writable framebuffer. The vertex test has to read depth in a compute pass and makes the
    // switch.
    const uint64_t compare = otherMode(kZCompare, kCycleOne);
    addDraw(compare);
    addDraw(compare).vertexTestState = 1;
    addDraw(compare);
    // These counts size the output buffers, which must exist before recording, since the test
    // writes its indices into one and the next draw reads them from it.
    workload->testZIndexCount = 64;
    workload->worldIndices.resize(16);
    workload->ensureOutputBuffers(*device_);
    build();
    const Trace expected = {
        "vertices", "indices", "scissor", "pipeline", "push", "draw indexed",
        // The test: depth read-only, the compute pass between barriers on the tested indices.
        "barriers", "read-only framebuffer", "set 3", "barriers", "pipeline", "compute layout", "compute push", "compute set 0",
        "compute set 1", "dispatch", "barriers",
        // The raster bindings again.
        "layout", "set 0", "set 1", "set 2", "set 3", "viewport",
        // The next draw binds its buffers and scissor again.
        "vertices", "indices", "scissor", "push", "draw indexed",
    };
    auto& list = record();
    EXPECT_EQ(trace(list, targets), expected);
    const auto indices = list.all(Kind::IndexBuffer);
    // The first binding is for the plain draw, and the second for the draw inside the run.
    ASSERT_EQ(indices.size(), 2u);
    EXPECT_EQ(indices[1]->object, workload->outputBuffers[6].buffer.get()) << "the tested indices";
    const auto* push = list.first(Kind::ComputePush);
    // The opening call is the second draw, so its indices start at 3 and the run's source starts
    // at 3 + 3 = 6.
    EXPECT_EQ(push->as<interop::RSPVertexTestZCB>().srcIndexStart, 6u);
    // The first pipeline recorded is that of the plain draw: compare alone is ubershader 1.
    EXPECT_EQ(list.first(Kind::SetPipeline)->object, &pipelines.uber[1]);
}

TEST_F(FramebufferRendererTest, APairWithoutAColourTargetRecordsOnlyItsClears) {
    startPair();
    addProjection(Projection::TypeRectangle);
    addDraw(otherMode(0, kCycleFill), px(0, 0, 320, 240)).fillColor = 0xFFFCFFFC;  // both pixels of the word
    // This draw and the two perspective ones below would switch depth, run a compute pass and bind
    // buffers if there were a colour target. With depth alone they must leave no command.
    addDraw(otherMode(kZCompare | kZModeDecal, kCycleOne));
    addProjection3D();
    addDraw(otherMode(kZCompare, kCycleOne)).vertexTestState = 1;
    addDraw(otherMode(kZCompare, kCycleOne));
    build(false);
    rec->commandList = std::make_unique<rhitest::RecordingCommandList>();
    renderer->recordTargetBarriers(rec.get(), 0);
    auto& list = recorded(*rec);
    std::vector<Kind> kinds;
    // The kinds are listed directly because trace() starts behind the first viewport command, and
    // this list holds none.
    for (const auto& c : list.commands) kinds.push_back(c.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Barriers, Kind::SetFramebuffer, Kind::ClearDepth}));
    EXPECT_EQ(list.commands[2].depth, decodeDepth16(0xFFFC));
    // The fill covers the whole target, so the depth clear carries no rectangle either.
    EXPECT_TRUE(list.commands[2].scissors.empty());
}

// ---------------------------------------------------------------- vertex processing

TEST_F(FramebufferRendererTest, VertexProcessingDispatchesOneGroupPerSixtyFourNewVertices) {
    struct Step {
        uint32_t vertices;  // total after this step
        uint32_t modifications;
        bool resetFirst;
        std::vector<uint32_t> dispatches;
        uint32_t start;
    };
    // Groups are the new vertices divided by 64, rounded up: 129 - 64 = 65 needs two and 129 needs
    // three. Three modifications fit in one group of their own pass.
    const Step steps[] = {
        {64, 0, false, {1}, 0},
        {64, 0, false, {}, 64},        // nothing new: no pass
        {129, 0, false, {2}, 64},      // 65 new
        {129, 3, true, {3, 1}, 0},     // after a reset, everything again; then the modifications
    };
    // Buffers large enough for every step, so none is made again (which would reset its count).
    workload->worldIndices.resize(256);
    workload->ensureOutputBuffers(*device_);
    // One processor and one set of buffers serve all the steps, so each step continues from the
    // vertices the earlier ones have processed.
    VertexProcessor processor(device_);
    for (const Step& step : steps) {
        workload->worldIndices.resize(step.vertices);
        // A modification takes two entries in the list, so three of them make six.
        workload->modifyPositions.assign(2 * step.modifications, 0);
        // Sets the used sizes back, so the next setup starts at vertex 0 even though the buffers
        // keep their space.
        if (step.resetFirst) workload->resetOutputUsage();
        processor.setup(*workload, workload->drawBuffers, workload->outputBuffers, 0.25f, 0.75f);
        // A new list per step, so that dispatches of an earlier step are not counted again.
        rec->commandList = std::make_unique<rhitest::RecordingCommandList>();
        processor.recordProcess(rec.get(), lib.get(), workload->outputBuffers);
        auto& list = recorded(*rec);
        std::vector<uint32_t> groups;
        for (const auto* d : list.all(Kind::Dispatch)) groups.push_back(d->counts[0]);
        EXPECT_EQ(groups, step.dispatches) << step.vertices << " vertices";
        EXPECT_EQ(processor.processParams.vertexStart, step.start);
        // The three outputs take 16, 8 and 16 bytes per vertex. Used counts the vertices so far,
        // not just the new ones: after 129 vertices the first is at 2064 bytes.
        EXPECT_EQ(workload->outputBuffers[0].used, 16u * step.vertices);
        EXPECT_EQ(workload->outputBuffers[1].used, 8u * step.vertices);
        EXPECT_EQ(workload->outputBuffers[2].used, 16u * step.vertices);
        // With nothing new there must be no barrier either, and the checks below would have no
        // push to read.
        if (step.dispatches.empty()) {
            EXPECT_TRUE(list.commands.empty());
            continue;
        }
        const auto pushes = list.all(Kind::ComputePush);
        const auto params = pushes[0]->as<interop::RSPProcessCB>();
        // Only the new part is processed: the third step has 129 vertices, starts at 64 and sends
        // 65.
        EXPECT_EQ(params.vertexCount, step.vertices - step.start);
        EXPECT_EQ(params.prevFrameWeight, 0.25f);
        EXPECT_EQ(params.curFrameWeight, 0.75f);
        if (step.modifications != 0) {
            ASSERT_EQ(pushes.size(), 2u);
            // The modifications come in a second push, after the vertices they change have been
            // processed.
            EXPECT_EQ(pushes[1]->as<interop::RSPModifyCB>().modifyCount, step.modifications);
        }
        // The three outputs are written by compute, then read by the draws.
        const auto barriers = list.all(Kind::Barriers);
        // The first barrier must come before the compute pass writes, and the second before the
        // draws read; without them the order of those accesses on the GPU is not assured.
        ASSERT_GE(barriers.size(), 2u);
        EXPECT_EQ(barriers[0]->buffers.size(), 3u);
        EXPECT_EQ(barriers[0]->stages, rhi::RenderBarrierStage::COMPUTE);
        EXPECT_EQ(barriers[0]->buffers[0].accessBits, rhi::RenderBufferAccess::WRITE);
        EXPECT_EQ(barriers[1]->stages, rhi::RenderBarrierStage::GRAPHICS);
        EXPECT_EQ(barriers[1]->buffers[2].accessBits, rhi::RenderBufferAccess::READ);
    }
}

}  // namespace
}  // namespace fbrtest
