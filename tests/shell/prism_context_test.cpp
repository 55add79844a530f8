// The renderer context on the machine's Vulkan device (lavapipe) with its own window on the
// test display: set-up from the settings and the runtime's configuration, the multisampling
// fall-back, configuration changes, captures, and the scale reported to the runtime.
#include <gtest/gtest.h>

#include <cstdlib>

#include "application/prism_application.h"
#include "queues/queue_shared_state.h"
#include "gbi/renderer_state.h"
#include "texture_cache/texture_cache.h"
#include "consoleos/graphics_config.h"
#include "kit.h"
#include "prism_context.h"
#include "settings.h"
#include "test_display.h"

namespace {

using namespace morva;
using User = Prism::UserConfiguration;
using consoleos::renderer::GraphicsConfig;

// Each test adjusts the settings first and then calls make(), since set-up reads them. The display
// has to be running before the context opens its window on it.
class PrismContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        MORVA_START_TEST_DISPLAY(video);
        settings::reset_for_test();
        reset_renderer_requests_for_test();
        // No packs are listed, so set-up has none to load and a pack count starts from nothing.
        settings::graphics().texture_packs.clear();
        config.msaa_option = 2;   // the settings' default 4x
        config.graphics_api_option = 2;
        // make_prism_context is not handed this configuration, so it has to be published before
        // make() runs.
        consoleos::renderer::set_graphics_config(config);
    }
    // The context goes first because its window is on the display that video.stop() ends.
    void TearDown() override {
        context.reset();
        video.stop();
        settings::reset_for_test();
    }
    // Builds the context and keeps what set-up wrote to stderr, for checks and failure messages.
    // release() passes ownership from the factory's pointer to the fixture's, and the static cast
    // relies on the factory having made a PrismContext.
    void make() {
        testing::internal::CaptureStderr();
        context.reset(static_cast<PrismContext*>(make_prism_context(kit::rdram(), {}, false).release()));
        errors = testing::internal::GetCapturedStderr();
    }
    // The reference is good while the context lives, so it must not be kept across
    // context.reset().
    Prism::QueueSharedState& shared() { return *context->application()->sharedQueueState; }

    testdisplay::Video video;
    GraphicsConfig config;
    std::unique_ptr<PrismContext> context;
    std::string errors;
};

TEST_F(PrismContextTest, SetsUpAndFallsBackFromMultisamplingTheDeviceLacks) {
    // Has to precede make(), which carries the limit into the texture cache: 64 * 1024 * 1024 =
    // 67108864 bytes.
    settings::graphics().texture_image_limit_mb = 64;
    make();
    // Stops here on failure, as the checks below dereference the application.
    ASSERT_TRUE(context->valid()) << errors;
    EXPECT_EQ(context->setup_result(), 0);
    EXPECT_EQ(context->chosen_api(), 2);   // Vulkan
    // lavapipe has no programmable sample locations: no multisampling here.
    EXPECT_NE(errors.find("MSAA: 4x not supported here, using 1x\n"), std::string::npos) << errors;
    Prism::Application& app = *context->application();
    // The configuration asked for 4x, so None shows that the fall-back reached the renderer and
    // not just the message.
    EXPECT_EQ(app.userConfig.antialiasing, User::Antialiasing::None);
    EXPECT_FALSE(app.userConfig.developerMode);
    EXPECT_TRUE(app.enhancementConfig.f3dex.forceBranch);
    EXPECT_TRUE(app.enhancementConfig.textureLOD.scale);
    EXPECT_EQ(app.enhancementConfig.presentation.mode, Prism::EnhancementConfiguration::PresentationMode::PresentEarly);
    EXPECT_TRUE(shared().gapFillEnabled.load());
    EXPECT_TRUE(app.swapChain->getVsync());
    // The setting counts mebibytes: 64 of them.
    EXPECT_EQ(app.textureCache->replacementImageLimitBytes.load(), 67108864u);
}

// update_config takes the old and the new configuration and returns whether anything changed. A
// new refresh rate leaves the render targets alone, while a new aspect also asks for their reset.
TEST_F(PrismContextTest, ConfigurationChangesReachTheThreads) {
    make();
    ASSERT_TRUE(context->valid()) << errors;
    EXPECT_FALSE(context->update_config(config, config));
    GraphicsConfig refresh = config;
    // Option 2 selects the manual rate, which makes the 90 below the target.
    refresh.refresh_rate_option = 2;
    refresh.manual_refresh_rate = 90;
    EXPECT_TRUE(context->update_config(config, refresh));
    {
        // The shared configuration is read under its mutex, and the block releases it before the
        // next update_config changes the same fields.
        std::lock_guard lock(shared().configMutex);
        EXPECT_EQ(shared().userConfig.refreshRateTarget, 90);
        EXPECT_FALSE(shared().targetsResetRequested);
    }
    // Starts from the refresh configuration so that the aspect is the one difference in the second
    // call.
    GraphicsConfig aspect = refresh;
    aspect.aspect_option = 1;
    EXPECT_TRUE(context->update_config(refresh, aspect));
    std::lock_guard lock(shared().configMutex);
    EXPECT_TRUE(shared().targetsResetRequested);
}

// A render height of 0 makes the scale follow the window: its height, capped at 2160, over 240, at
// least 1, times the supersampling. A 720-line window would give 720 / 240 * 2 = 6.
TEST_F(PrismContextTest, ResolutionScaleFollowsTheWindow) {
    settings::graphics().render_height = 0;
    settings::graphics().supersampling = 2;
    make();
    ASSERT_TRUE(context->valid()) << errors;
    const uint32_t height = context->application()->swapChain->getHeight();
    // The expected value is computed from the real window, and a height of 0 would follow a
    // different rule.
    ASSERT_GT(height, 0u);
    EXPECT_EQ(context->resolution_scale(), 2.0f * std::max(1.0f, float(std::min(height, 2160u)) / 240.0f));
}

// With a live renderer the request is queued and its callback waits; without one the callback runs
// inside the call, with no pixels and zero size.
TEST_F(PrismContextTest, CapturesGoToTheRendererWhileItLives) {
    make();
    ASSERT_TRUE(context->valid()) << errors;
    int calls = 0;
    capture_framebuffer_region(0x80200000, 1.0f, 2.0f, 3.0f, 4.0f, [&](std::vector<uint8_t>, uint32_t, uint32_t) { calls++; });
    EXPECT_EQ(calls, 0);
    {
        std::lock_guard lock(shared().captureMutex);
        // The size is asserted before the element is read, and the lock is held for both.
        ASSERT_EQ(shared().captureRequests.size(), 1u);
        EXPECT_EQ(shared().captureRequests[0].address, 0x80200000u);
        EXPECT_EQ(shared().captureRequests[0].rect[3], 4.0f);
    }
    context.reset();
    capture_framebuffer_region(0x80200000, 0, 0, 1, 1, [&](std::vector<uint8_t> pixels, uint32_t w, uint32_t) {
        calls++;
        EXPECT_TRUE(pixels.empty());
        EXPECT_EQ(w, 0u);
    });
    // Two callbacks share the counter, so 1 also shows that destroying the context did not run the
    // queued one.
    EXPECT_EQ(calls, 1);
}

TEST_F(PrismContextTest, VerticalSyncRequestSwitchesTheSwapChain) {
    make();
    ASSERT_TRUE(context->valid()) << errors;
    settings::graphics().vsync = false;
    // This just leaves a request; the swap chain changes when send_dl runs the frame's work.
    request_vsync_update();
    consoleos::renderer::OSTask task{};
    // A fixed clock keeps the frame's timing independent of the machine.
    context->frame_work().clock = [] { return uint64_t(1); };
    // An empty display list: the walk ends at once.
    task.data_ptr = 0x00300000;
    context->send_dl(&task);
    EXPECT_FALSE(context->application()->swapChain->getVsync());
}

TEST_F(PrismContextTest, PackListsReplaceTheTextureCachesPacks) {
    make();
    ASSERT_TRUE(context->valid()) << errors;
    kit::TempDir dir;
    std::filesystem::create_directories(dir / "pack");
    // What the frame work calls at set-up and on a texture reload request.
    RendererPort& port = *context;
    Prism::TextureCache& cache = *context->application()->textureCache;
    // Counts the packs in use, under the mutex that guards the map against the renderer's own
    // threads.
    const auto loadedPacks = [&cache] {
        std::lock_guard lock(cache.textureMapMutex);
        return cache.textureMap.replacementMap.fileSystems.size();
    };

    EXPECT_TRUE(port.load_packs({dir / "pack"}));
    EXPECT_EQ(loadedPacks(), 1u);

    // A pack that is not there is skipped with a line naming it; the other one is in use.
    testing::internal::CaptureStderr();
    // The false result reports that some pack was missing, not that the whole list was refused.
    EXPECT_FALSE(port.load_packs({dir / "pack", dir / "missing"}));
    const std::string failure = testing::internal::GetCapturedStderr();
    EXPECT_NE(failure.find("Texture pack " + (dir / "missing").string() + " skipped: not found\n"), std::string::npos) << failure;
    // Still 1 and not 2, because a new list replaces the earlier one instead of adding to it.
    EXPECT_EQ(loadedPacks(), 1u);

    EXPECT_TRUE(port.load_packs({dir / "pack"}));
    // An empty list is a valid request that unloads what the call before put in.
    EXPECT_TRUE(port.load_packs({}));
    EXPECT_EQ(loadedPacks(), 0u);
}

// The renderer asks the shell's hook for each new texture's picture: the features' pixels come
// back as the texture cache's replacement, nothing when no feature has one or textures are off.
TEST_F(PrismContextTest, TexturePicturesComeFromTheShellsHook) {
    make();
    ASSERT_TRUE(context->valid()) << errors;
    const Prism::DynamicReplacementCallback& ask = context->application()->rendererState->dynamicReplacementCallback;
    // An unset callback would throw when called, so this has to hold before the first request.
    ASSERT_TRUE(ask);
    std::vector<std::pair<uint64_t, uint32_t>> asked;
    texture_hooks().hd_art = [&](uint64_t hash, uint32_t address, uint16_t width, uint16_t height, uint8_t fmt, uint8_t siz,
                                 DynamicReplacement& picture) {
        asked.emplace_back(hash, address);
        // Matching every value except the address shows that the renderer's arguments reach the
        // hook unchanged and in order.
        if (hash != 0x77 || width != 16 || height != 8 || fmt != 2 || siz != 1) return false;
        // Two pixels by one at four bytes each make the 8 bytes.
        picture.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
        picture.width = 2;
        picture.height = 1;
        return true;
    };
    Prism::DynamicReplacement out;
    ASSERT_TRUE(ask(0x77, 0x80123400, 16, 8, 2, 1, out));
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(out.width, 2u);
    EXPECT_EQ(out.height, 1u);
    Prism::DynamicReplacement none;
    EXPECT_FALSE(ask(0x78, 0x80123400, 16, 8, 2, 1, none));
    EXPECT_TRUE(none.bytes.empty());
    settings::graphics().textures = false;
    EXPECT_FALSE(ask(0x77, 0x80123400, 16, 8, 2, 1, none));
    // Two entries for three requests: with textures off the hook isn't asked at all.
    EXPECT_EQ(asked, (std::vector<std::pair<uint64_t, uint32_t>>{{0x77, 0x80123400}, {0x78, 0x80123400}}));
}

}  // namespace
