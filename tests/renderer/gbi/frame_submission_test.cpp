// The end of a frame through the workload queue: what the submitted workload carries, how the
// next one starts, when rendering to RAM is on, and which pair an early present shows.
#include "queues/present_queue.h"
#include "queues/workload_queue.h"
#include <algorithm>
#include <cstring>

#include "renderer/gbi/gbi_fixture.h"
#include "texture_cache/texture.h"
#include "texture_cache/texture_cache.h"

namespace gbitest {
namespace {

using namespace Prism;

constexpr uint32_t shownAddress = 0x00100000;

// A 16-bit, 320-pixel-wide picture scanned out from `address`.
VI viShowing(uint32_t address) {
    VI vi;
    vi.status = 2;
    vi.width = 320;
    vi.origin = address + 640;  // scan-out starts one line in
    vi.hStart = (0x6Cu << 16) | 0x2ECu;
    vi.vStart = (0x25u << 16) | 0x1FFu;
    vi.xScale = 0x200;
    vi.yScale = 0x400;
    return vi;
}

// A draw call of a rectangle projection that blends the blend colour by the memory alpha.
DrawCall blendColorRect() {
    DrawCall d;
    d.reset();
    d.otherMode = 0x0C844000u;  // one cycle, FORCE_BL, blend colour by memory alpha
    return d;
}

// A tile of texel size `siz` and format `fmt` that reads tile copy `sourceCopy` of a 64 x 32
// 16-bit framebuffer through a reinterpretation.
DrawCallTile reinterpretedTile(uint8_t siz, uint8_t fmt, uint64_t sourceCopy) {
    DrawCallTile tile;
    tile.tile.siz = siz;
    tile.tile.fmt = fmt;
    tile.textureHash = sourceCopy;
    tile.valid = 1;
    tile.fromFramebuffer = 1;
    tile.needsTileCopy = 1;
    tile.framebufferSiz = 2;
    tile.framebufferWidth = 64;
    tile.framebufferHeight = 32;
    return tile;
}

class FrameSubmissionTest : public GbiTest {
protected:
    void SetUp() override {
        GbiTest::SetUp();
        services.workloadQueue = &queue;
        services.emulatorConfig = &emulator;
        services.enhancementConfig = &enhancement;
        services.presentQueue = &presentQueue;
        emulator.framebuffer.renderToRAM = false;
        state->setCurrentWorkload(nullptr);
        state->setup(services);
        presented().clear();
    }

    static std::vector<uint32_t>& presented() {
        static std::vector<uint32_t> list;
        return list;
    }
    static void recordPresent(RendererState*, const VI& vi) { presented().push_back(vi.framebufferAddress()); }

    // Appends a pair drawing into `address`; a blend-colour rectangle when `blendRect`.
    void addPair(Workload& w, uint32_t address, bool blendRect = false) {
        w.addEntry(address, 0, 2, 320, 0);
        FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
        pair.addProjection(0, Projection::TypeRectangle);
        DrawCall d = blendRect ? blendColorRect() : DrawCall();
        if (!blendRect) d.reset();
        pair.addDrawCall(d);
    }

    // Loads the textures of a one-pair frame whose one draw call samples `tile`; the tile as
    // loading left it.
    DrawCallTile loadOneTile(Workload& w, const DrawCallTile& tile) {
        w.addEntry(0x00200000, 0, 2, 320, 0);
        FramebufferPair& pair = w.fbPairs[0];
        pair.addProjection(0, Projection::TypeRectangle);
        w.drawCallTiles.push_back(tile);
        DrawCall d;
        d.reset();
        d.tileCount = 1;
        pair.addDrawCall(d);
        state->ramFrame.loadCursor = state->ramFrame.tileCursor = 0;
        state->loadFramebufferPairTextures(w, 0);
        return w.drawCallTiles[0];
    }

    WorkloadQueue queue;  // no threads: the ring alone
    PresentQueue presentQueue;
    EmulatorConfiguration emulator;
    EnhancementConfiguration enhancement;
    RendererState::External services;
};

TEST_F(FrameSubmissionTest, AnEmptyFrameStillSubmitsAWorkloadAndAdvancesTheQueue) {
    ASSERT_EQ(state->currentWorkload(), &queue.workloads[0]);
    state->presentCounter = 7;
    state->submitWorkload();
    state->submitWorkload();
    EXPECT_EQ(queue.writeCursor, 2);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(queue.workloads[i].id, i + 1) << i;
        EXPECT_EQ(queue.workloads[i].presentId, 7u) << i;
        EXPECT_EQ(queue.workloads[i].fbPairCount, 0u) << i;
    }
    // The next frame is gathered in the next slot, empty and numbered.
    EXPECT_EQ(state->currentWorkload(), &queue.workloads[2]);
    EXPECT_EQ(queue.workloads[2].submissionFrame, 1u);  // the frame index before it advanced
    EXPECT_EQ(queue.workloads[2].id, 0u);
    EXPECT_EQ(state->lastWorkloadIndex, 1u);
    EXPECT_EQ(state->frameIndex, 2u);
}

// Lights presets: the enabled lights of the enabled presets go into the frame's scene lights, in
// preset then light name order, every frame; disabled ones are left out.
TEST_F(FrameSubmissionTest, EnabledLightsOfEnabledPresetsLightTheFrame) {
    auto light = [](float x, bool enabled) {
        PresetLightEntry entry;
        entry.description.position = {x, 2.0f, 3.0f};
        entry.description.attenuationRadius = 100.0f * x;
        entry.description.groupBits = 5;
        entry.enabled = enabled;
        return entry;
    };
    PresetLights lamps, torches, unused;
    lamps.enabled = torches.enabled = true;
    lamps.lights = {{"b", light(2.0f, true)}, {"a", light(1.0f, true)}, {"off", light(9.0f, false)}};
    torches.lights = {{"flame", light(3.0f, true)}};
    unused.lights = {{"any", light(7.0f, true)}};  // the preset itself is off
    state->lightsPresets = {{"torches", torches}, {"lamps", lamps}, {"unused", unused}};
    state->submitWorkload();
    state->submitWorkload();
    for (uint32_t i = 0; i < 2; i++) {
        const std::vector<SceneLight>& lights = queue.workloads[i].sceneLights;
        ASSERT_EQ(lights.size(), 3u) << i;
        const float expected[] = {1.0f, 2.0f, 3.0f};  // lamps a, lamps b, torches flame
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_EQ(lights[k].position.x, expected[k]) << i << " " << k;
            EXPECT_EQ(lights[k].attenuationRadius, 100.0f * expected[k]) << i << " " << k;
            EXPECT_EQ(lights[k].groupBits, 5u) << i << " " << k;
        }
    }
    state->lightsPresets.clear();
    state->submitWorkload();
    EXPECT_TRUE(queue.workloads[2].sceneLights.empty());
}

TEST_F(FrameSubmissionTest, PendingOperationsWithoutAPairGetOneFromTheCurrentImages) {
    state->rdp->setColorImage(0, 2, 320, 0x00200000);
    state->rdp->setDepthImage(0x00300000);
    FramebufferOperation op;
    op.kind = 1;
    state->pendingFramebufferOperations.push_back(op);
    state->pendingDiscards.push_back(0x00400000);
    state->submitWorkload();
    const Workload& w = queue.workloads[0];
    ASSERT_EQ(w.fbPairCount, 1u);
    const FramebufferPair& pair = w.fbPairs[0];
    EXPECT_EQ(pair.colorAddress, 0x00200000u);
    EXPECT_EQ(pair.colorWidth, 320u);
    EXPECT_EQ(pair.colorSiz, 2u);
    EXPECT_EQ(pair.depthAddress, 0x00300000u);
    ASSERT_EQ(pair.framebufferOperations.size(), 1u);
    EXPECT_EQ(pair.framebufferOperations[0].kind, 1u);
    EXPECT_EQ(pair.discardAddresses, std::vector<uint32_t>{0x00400000});
    EXPECT_TRUE(state->pendingFramebufferOperations.empty());
    EXPECT_TRUE(state->pendingDiscards.empty());
}

TEST_F(FrameSubmissionTest, TheFramesOverridesGoIntoTheWorkloadAndAreReset) {
    state->setFramePosition(8, -4);
    state->setRefreshRate(20);
    state->setDitherNoiseStrength(0.5f);
    state->frameOverrides.frameFlag = 1;
    state->viHistory.push(viShowing(shownAddress), 320);
    state->submitWorkload();
    const Workload& first = queue.workloads[0];
    EXPECT_EQ(first.framePosition.x, 2.0f);
    EXPECT_EQ(first.framePosition.y, -1.0f);
    EXPECT_EQ(first.ditherNoiseStrength, 0.5f);
    EXPECT_EQ(first.gameFrameRate, 20u);
    EXPECT_TRUE(first.interpolationReset);
    EXPECT_FALSE(first.paused);
    EXPECT_EQ(first.viewWidth, 320u);
    EXPECT_NE(first.viewHeight, 0u);
    EXPECT_EQ(state->frameOverrides.framePosition.x, 8092.0f);
    EXPECT_EQ(state->frameOverrides.framePosition.y, 8092.0f);
    EXPECT_EQ(state->frameOverrides.frameRateOverride, 0xFFFF);
    EXPECT_EQ(state->frameOverrides.ditherNoiseStrength, 1.0f);
    EXPECT_EQ(state->frameOverrides.frameFlag, 0);

    // Without an override the rate comes from the video interface's history.
    for (int i = 0; i < 3; i++) state->viHistory.pushCount(2);
    state->submitWorkload();
    const Workload& second = queue.workloads[1];
    EXPECT_EQ(second.gameFrameRate, 30u);
    EXPECT_FALSE(second.interpolationReset);
    EXPECT_EQ(second.framePosition.x, 8092.0f);
}

TEST_F(FrameSubmissionTest, RenderingToRAMFollowsTheOverrideElseTheConfiguration) {
    struct Case {
        uint8_t override;
        bool configured;
        bool expected;
    };
    const Case cases[] = {{0xFF, true, true}, {0xFF, false, false}, {0, true, false}, {1, false, true}, {0x80, false, true}};
    for (const Case& c : cases) {
        emulator.framebuffer.renderToRAM = c.configured;
        state->setRenderToRAMOverride(c.override);
        EXPECT_EQ(state->renderToRAMEnabled(), c.expected) << int(c.override) << " " << c.configured;
    }
}

// Without rendering to RAM the workload thread's targets start from the memory image as the
// frame found it: a closed pair keeps the rows it drew over (4 rows of 640 bytes here) under its
// index, once, until a later pair of the frame needs more rows. Rendering to RAM loads its rows
// itself and keeps nothing.
TEST_F(FrameSubmissionTest, APairKeepsTheRowsItDrawsOverUnlessFramesRenderToRAM) {
    constexpr uint32_t colorAt = 0x00020000;
    for (uint32_t i = 0; i < 8 * 640; i++) memory[colorAt + i] = uint8_t(i * 7);
    auto closePair = [&](uint32_t rows) {
        Workload& w = *state->currentWorkload();
        addPair(w, colorAt);
        FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
        pair.colorRect = pair.drawRect = FixedRect(0, 0, 320 * 4, int32_t(rows) * 4);
        state->submitFramebufferPair(5);
    };
    for (bool toRAM : {false, true}) {
        SCOPED_TRACE(toRAM ? "rendering to RAM" : "drawn by the workload thread");
        state->submitWorkload();  // a new frame: nothing kept yet
        emulator.framebuffer.renderToRAM = toRAM;
        const RAMImageCache& kept = state->currentWorkload()->ramImageCache;
        closePair(4);
        closePair(4);  // the same rows again
        closePair(6);  // more rows
        if (toRAM) {
            EXPECT_TRUE(kept.entries.empty());
            continue;
        }
        ASSERT_EQ(kept.entries.size(), 2u);
        const uint32_t sizes[2] = {4 * 640, 6 * 640}, pairs[2] = {0, 2};
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(kept.entries[i].position, pairs[i]);
            EXPECT_EQ(kept.entries[i].address, int32_t(colorAt));
            ASSERT_EQ(kept.entries[i].size, sizes[i]);
            EXPECT_EQ(std::memcmp(kept.bytes(kept.entries[i]), memory.data() + colorAt, sizes[i]), 0);
        }
    }
}

// Before a list runs after the game's CPU may have written framebuffers, the state keeps their
// memory images as the list finds them, under the workload's current pair.
TEST_F(FrameSubmissionTest, ListsStartByKeepingTheFramebuffersAsTheyFindThem) {
    constexpr uint32_t colorAt = 0x00040000;
    Framebuffer& fb = *state->framebufferManager.getOrCreate(colorAt, 2, 320, 2);
    fb.ramHashBytes = 2 * 640;
    for (uint32_t i = 0; i < 2 * 640; i++) memory[colorAt + i] = uint8_t(i * 3);
    const std::vector<uint8_t> found(memory.begin() + colorAt, memory.begin() + colorAt + 2 * 640);
    state->framebufferChangesPending = 1;
    state->beginProcessing();
    std::fill(memory.begin() + colorAt, memory.begin() + colorAt + 2 * 640, 0xEE);  // the list draws on
    const RAMImageCache& kept = state->currentWorkload()->ramImageCache;
    ASSERT_EQ(kept.entries.size(), 1u);
    EXPECT_EQ(kept.entries[0].address, int32_t(colorAt));
    ASSERT_EQ(kept.entries[0].size, 2u * 640);
    EXPECT_EQ(std::vector<uint8_t>(kept.bytes(kept.entries[0]), kept.bytes(kept.entries[0]) + 2 * 640), found);
    EXPECT_EQ(state->framebufferChangesPending, 0);
    // Until a frame is rendered to RAM again nothing more is kept.
    state->beginProcessing();
    EXPECT_EQ(kept.entries.size(), 1u);
}

// The frame renderers sample the texture cache's textures through one source the state makes
// once; without a texture cache there is none (and reinterpreted framebuffers get no palettes).
TEST_F(FrameSubmissionTest, TheTextureSourceComesFromTheTextureCacheAndIsMadeOnce) {
    EXPECT_EQ(state->paletteTextures, nullptr);
    EXPECT_EQ(state->ownTextures, nullptr);
    TextureCache cache(nullptr, nullptr, 0, nullptr);  // its maps only
    services.textureCache = &cache;
    state->setup(services);
    PaletteTextureSource* source = state->paletteTextures;
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(dynamic_cast<PaletteTextureSource*>(state->ownTextures.get()), source);
    state->setup(services);
    EXPECT_EQ(state->paletteTextures, source) << "a second set-up keeps the source the recorders hold";
    services.textureCache = nullptr;
    state->setup(services);
    EXPECT_EQ(state->paletteTextures, source);
}

TEST_F(FrameSubmissionTest, PresentEarlyShowsTheLastPairDrawingAShownFramebuffer) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, bool>> pairs;  // colour address, blend-colour rectangle
        uint32_t expected;                             // 0: nothing shown
    };
    const uint32_t other = 0x00200000, alsoShown = 0x00180000;
    const Case cases[] = {
        {"last pair draws the shown image", {{other, false}, {shownAddress, false}}, shownAddress},
        {"later pairs drawing elsewhere are passed over", {{shownAddress, false}, {other, false}}, shownAddress},
        // The walk stops at the first match from the end: the earlier pair is not looked at.
        {"the last of two shown images", {{shownAddress, false}, {alsoShown, false}}, alsoShown},
        {"a trailing blend-colour rectangle is passed over", {{shownAddress, false}, {other, true}}, shownAddress},
        // Each address is looked at once, at its last pair.
        {"a blend-colour rectangle ends its image", {{other, false}, {shownAddress, false}, {shownAddress, true}}, 0},
        {"nothing drawn into a shown image", {{other, false}}, 0},
        {"no pairs", {}, 0},
    };
    VIHistory history;
    history.push(viShowing(alsoShown), 320);
    history.push(viShowing(shownAddress), 320);
    for (const Case& c : cases) {
        Workload w;
        for (const auto& [address, blend] : c.pairs) addPair(w, address, blend);
        const int32_t entry = presentEarlyHistoryIndex(w, history);
        EXPECT_EQ(entry < 0 ? 0u : history.entries[entry].vi.framebufferAddress(), c.expected) << c.name;
    }
}

TEST_F(FrameSubmissionTest, PresentEarlyPresentsAtOnceOnlyInItsModeAndNotInTheRawView) {
    struct Case {
        EnhancementConfiguration::PresentationMode mode;
        bool rawView;
        size_t presents;
    };
    using Mode = EnhancementConfiguration::PresentationMode;
    const Case cases[] = {{Mode::PresentEarly, false, 1}, {Mode::SkipBuffering, false, 0}, {Mode::PresentEarly, true, 0}};
    state->earlyPresent = recordPresent;
    state->viHistory.push(viShowing(shownAddress), 320);
    for (const Case& c : cases) {
        presented().clear();
        enhancement.presentation.mode = c.mode;
        presentQueue.rawFramebufferView = c.rawView;
        addPair(*state->currentWorkload(), shownAddress);
        state->submitWorkload();
        ASSERT_EQ(presented().size(), c.presents) << int(c.mode) << " " << c.rawView;
        if (c.presents != 0) {
            EXPECT_EQ(presented()[0], shownAddress);
        }
    }
}

// Framebuffer tiles that read a framebuffer through another format sample a reinterpreted copy:
// tiles of one frame with one key share it; the keys are forgotten when the frame ends.
TEST_F(FrameSubmissionTest, TilesWithOneTileCopyKeyShareOneReinterpretedCopyWithinAFrame) {
    // Two draw calls, each sampling one 8-bit tile of the 16-bit framebuffer copy 77.
    auto frame = [](Workload& w, uint32_t sourceCopy) {
        w.addEntry(0x00200000, 0, 2, 320, 0);
        FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
        pair.addProjection(0, Projection::TypeRectangle);
        for (uint32_t i = 0; i < 2; i++) {
            w.drawCallTiles.push_back(reinterpretedTile(1, 4, sourceCopy));
            DrawCall d;
            d.reset();
            d.tileIndex = i;
            d.tileCount = 1;
            d.rectStepS = 1024;
            pair.addDrawCall(d);
        }
    };
    Workload first;
    frame(first, 77);
    state->ramFrame.loadCursor = state->ramFrame.tileCursor = 0;
    state->loadFramebufferPairTextures(first, 0);
    ASSERT_EQ(first.fbPairs[0].framebufferOperations.size(), 1u);
    EXPECT_NE(first.drawCallTiles[0].textureHash, 77u);
    EXPECT_EQ(first.drawCallTiles[1].textureHash, first.drawCallTiles[0].textureHash);

    // A tile of another source copy gets a copy of its own.
    Workload other;
    frame(other, 78);
    state->ramFrame.loadCursor = state->ramFrame.tileCursor = 0;
    state->loadFramebufferPairTextures(other, 0);
    EXPECT_EQ(other.fbPairs[0].framebufferOperations.size(), 1u);
    EXPECT_NE(other.drawCallTiles[0].textureHash, first.drawCallTiles[0].textureHash);

    // The next frame does not find the key: the copy is made again.
    state->submitWorkload();
    Workload next;
    frame(next, 77);
    state->ramFrame.loadCursor = state->ramFrame.tileCursor = 0;
    state->loadFramebufferPairTextures(next, 0);
    EXPECT_EQ(next.fbPairs[0].framebufferOperations.size(), 1u);
    EXPECT_EQ(next.drawCallTiles[1].textureHash, next.drawCallTiles[0].textureHash);
}

// A tile's texture-memory image goes to the texture cache once; when the cache lets the texture
// go (unused past its keep-alive window), the frame submission forgets the hash, so the next
// use hands the image over again.
TEST_F(FrameSubmissionTest, ATextureTheCacheReleasedIsHandedOverAgainWhenNextUsed) {
    TextureCache cache(nullptr, nullptr, 0, nullptr);  // its maps only: uploads stay queued
    state->ext.textureCache = &cache;
    state->rdp->tmem[0] = 0x5A;
    auto useTile = [&] {
        DrawCallTile tile;
        tile.tile.siz = 2;
        tile.tile.line = 2;
        tile.sampledWidth = 8;
        tile.sampledHeight = 8;
        tile.valid = 1;
        Workload w;
        return loadOneTile(w, tile).textureHash;
    };
    auto queued = [&] {
        std::lock_guard lock(cache.uploadQueueMutex);
        return cache.uploadQueue.size();
    };

    const uint64_t hash = useTile();
    ASSERT_NE(hash, 0u);
    ASSERT_EQ(queued(), 1u);
    {
        std::lock_guard lock(cache.uploadQueueMutex);
        EXPECT_EQ(cache.uploadQueue[0].hash, hash);
        EXPECT_TRUE(cache.uploadQueue[0].decodeTMEM);
        EXPECT_EQ(cache.uploadQueue[0].bytesTMEM.size(), 4096u);
    }
    EXPECT_EQ(useTile(), hash);
    EXPECT_EQ(queued(), 1u) << "a known hash is not handed over twice";

    // The cache made the texture in the first frame; frames go by without it.
    {
        std::lock_guard lock(cache.textureMapMutex);
        cache.textureMap.add(hash, state->frameIndex, new Texture());
    }
    bool released = false;
    for (uint32_t frame = 0; frame < 2 * TextureMap::MaximumKeepAliveFrames && !released; frame++) {
        state->submitWorkload();
        released = std::find(state->pendingTextureCacheEvents.begin(), state->pendingTextureCacheEvents.end(), hash) !=
                   state->pendingTextureCacheEvents.end();
    }
    ASSERT_TRUE(released);
    EXPECT_EQ(useTile(), hash);
    EXPECT_EQ(queued(), 2u) << "the released texture is handed over again";
    state->ext.textureCache = nullptr;
}

// A framebuffer read through a palette: the palette half of texture memory goes to the texture
// cache as raw bytes, under the hash the reinterpretation looks its texture up by.
TEST_F(FrameSubmissionTest, TheReinterpretationFindsItsPaletteInTheCacheUnderTheHashItCarries) {
    TextureCache cache(nullptr, nullptr, 0, nullptr);
    state->ext.textureCache = &cache;
    for (uint32_t i = 0; i < 4096; i++) state->rdp->tmem[i] = uint8_t(i * 7);
    struct Case {
        uint8_t siz;
        uint8_t palette;
    };
    for (const Case c : {Case{1, 0}, Case{0, 3}}) {
        DrawCallTile tile = reinterpretedTile(c.siz, 2, 77);
        tile.tile.palette = c.palette;
        tile.tlutMode = 2;
        Workload w;
        loadOneTile(w, tile);
        const FramebufferPair& pair = w.fbPairs[0];
        ASSERT_EQ(pair.framebufferOperations.size(), 1u);
        // The operation's palette hash (its fields from offset 48).
        uint64_t paletteHash = 0;
        std::memcpy(&paletteHash, pair.framebufferOperations[0].fields + 48, 8);
        // 256 bytes of the tile's palette for 4-bit tiles, the whole palette half otherwise.
        const uint32_t start = 2048 + (c.siz == 0 ? c.palette * 128u : 0u);
        EXPECT_EQ(paletteHash, TextureDumper::hashRawRange(state->rdp->tmem, start, c.siz == 0 ? 256 : 2048));
        {
            std::lock_guard lock(cache.uploadQueueMutex);
            ASSERT_FALSE(cache.uploadQueue.empty());
            EXPECT_EQ(cache.uploadQueue.back().hash, paletteHash);
            EXPECT_FALSE(cache.uploadQueue.back().decodeTMEM);
            EXPECT_EQ(cache.uploadQueue.back().bytesTMEM.size(), 4096u);
        }
        state->submitWorkload();  // the next frame makes its copies anew
    }
    state->ext.textureCache = nullptr;
}

}  // namespace
}  // namespace gbitest
