// The present thread on the test display: the picture the video interface shows, read back
// from the window and compared with the pattern in memory pixel by pixel (PNGs of what was
// shown are written in the run folder); the black frame of a blank video interface; F3's
// picture from memory over a rendered framebuffer; and the pacing of presents.
#include <xxhash.h>

#include <condition_variable>
#include <mutex>

#include "framebuffers/render_target_manager.h"
#include "gbi/renderer_state.h"
#include "gpu/render_worker.h"
#include "renderer/application/live_application.h"
#include "queues/present_queue.h"
#include "queues/queue_shared_state.h"
#include "shaders/shader_library.h"
#include "vi/video_interface_pass.h"

namespace livetest {
namespace {

class PresentWindow : public LiveApplication {
protected:
    rhi::RenderViewport viewport() {
        const VideoInterfacePlacement placement =
            VideoInterfacePass::computeViewport(app->swapChain->getWidth(), app->swapChain->getHeight(), pictureVI(),
                                                float4{1.0f, 1.0f, 1.0f, 1.0f}, 1, true);
        EXPECT_TRUE(placement.drawable);
        return placement.viewport;
    }
    // Waits until the window shows the pattern of `seed` with black beside it; the mismatches
    // left.
    int showsPattern(uint32_t seed, const char* png) {
        const rhi::RenderViewport v = viewport();
        const auto mismatches = [&](const rhitest::WindowPicture& p) {
            const int bad = patternMismatches(p, v, seed);
            return bad < 0 ? bad : bad + (p.at(0, p.height / 2) != rhitest::rgba(0, 0, 0));
        };
        const rhitest::WindowPicture picture = capture([&](const rhitest::WindowPicture& p) { return mismatches(p) == 0; },
                                                       [&] { presentAgain(); });
        rhitest::savePicture(png, picture);
        return mismatches(picture);
    }
    void touchUnsampledTexel(uint16_t value) {
        // Texel (1, 201): in the lower half and off the block centres the checks sample.
        std::memcpy(&memory[(kPicture + (201 * 320 + 1) * 2) ^ 2], &value, 2);
    }
    // The picture's bytes change where no check looks: the screen update queues a present.
    void presentAgain() {
        touchUnsampledTexel(uint16_t(0x8000 + refreshes++));
        app->updateScreen();
    }
    uint32_t refreshes = 0;
};

TEST_F(PresentWindow, NeverRenderedPictureShowsTheMemoryBytesAndABlankVIShowsBlack) {
    start();
    writePattern(0);
    setVI(pictureVI());
    app->updateScreen();
    ASSERT_GT(viewport().x, 1.0f);   // room for black beside the picture
    EXPECT_EQ(showsPattern(0, "present_memory_picture.png"), 0);

    VI blank = pictureVI();
    blank.status = 0;
    const auto lit = [](const rhitest::WindowPicture& p) {
        int count = 0;
        for (uint32_t y = 0; y < p.height; y += 16)
            for (uint32_t x = 0; x < p.width; x += 16) count += p.at(x, y) != rhitest::rgba(0, 0, 0);
        return count;
    };
    // Each refresh changes a register of the blank picture, which queues a present.
    const rhitest::WindowPicture black = capture([&](const rhitest::WindowPicture& p) { return lit(p) == 0; }, [&] {
        blank.width = blank.width == 320 ? 322 : 320;
        setVI(blank);
        app->updateScreen();
    });
    rhitest::savePicture("present_blank_vi.png", black);
    EXPECT_EQ(lit(black), 0);
}

TEST_F(PresentWindow, F3ShowsTheMemoryPictureOverARenderedFramebuffer) {
    start();
    writePattern(0);
    QueueSharedState& shared = *app->sharedQueueState;
    FramebufferTexturePool pool;
    // A framebuffer the workloads drew: its target holds pattern 1, memory holds pattern 0.
    const auto drawTarget = [&] {
        std::lock_guard lock(shared.managerMutex);
        Framebuffer* framebuffer = shared.framebufferManager.getOrCreate(kPicture, 2, 320, 240);
        framebuffer->ramHashBytes = 320 * 120 * 2;
        framebuffer->ramHash = XXH3_64bits(&memory[kPicture], framebuffer->ramHashBytes);
        std::vector<uint8_t> drawn(320 * 240 * 2);
        for (uint32_t y = 0; y < 240; y++)
            for (uint32_t x = 0; x < 320; x++) {
                const uint16_t c = patternTexel(x, y, 1);
                std::memcpy(&drawn[((y * 320 + x) * 2) ^ 2], &c, 2);
            }
        RenderTarget* target = shared.renderTargetManager.get({kPicture, 320, 2, RenderTarget::Color});
        Framebuffer source;
        source.addressStart = kPicture;
        source.width = 320;
        source.height = 240;
        source.siz = 2;
        RenderWorker* worker = app->framebufferGraphicsWorker.get();
        RenderWorkerExecution execution(worker);
        target->resize(worker, 320, 240);
        target->clearColorTarget(worker);
        const MemorySpan span{drawn.data(), kPicture, uint32_t(drawn.size())};
        FramebufferTexture* texture = source.uploadRAMToNewTexture(worker, pool, Framebuffer::ColorKind, 0, span, 0, 240, *app->shaderLibrary);
        ASSERT_NE(texture, nullptr);
        target->copyFromTexture(worker, *texture, 320, 240, 0, *app->shaderLibrary);
    };
    drawTarget();
    setVI(pictureVI());
    app->updateScreen();
    EXPECT_EQ(showsPattern(1, "present_rendered_framebuffer.png"), 0);

    app->handleFunctionKey(2);   // F3
    touchUnsampledTexel(0x0001);
    app->updateScreen();
    EXPECT_EQ(showsPattern(0, "present_f3_memory_picture.png"), 0);

    // The picture from memory went through the framebuffer's own target: the next workload
    // draws it again.
    app->handleFunctionKey(2);
    drawTarget();
    touchUnsampledTexel(0x0003);
    app->updateScreen();
    EXPECT_EQ(showsPattern(1, "present_f3_off.png"), 0);
}

struct Presents {
    std::mutex mutex;
    std::condition_variable changed;
    struct Entry {
        uint64_t id;
        bool drawn, slept;
        uint64_t time;
    };
    std::vector<Entry> entries;
};

TEST_F(PresentWindow, PresentsArePacedToTheTargetRateOnlyAboveTheGameRate) {
    auto presents = std::make_shared<Presents>();
    start([presents](Application& a) {
        a.presentObserver = [presents](uint64_t id, bool drawn, bool slept, uint64_t time) {
            std::lock_guard lock(presents->mutex);
            presents->entries.push_back({id, drawn, slept, time});
            presents->changed.notify_all();
        };
    });
    writePattern(2);
    setVI(pictureVI());
    QueueSharedState& shared = *app->sharedQueueState;
    const auto run = [&](uint32_t targetRate, uint32_t gameRate, uint16_t firstValue) {
        {
            std::lock_guard lock(shared.configMutex);
            shared.targetRate = targetRate;
            shared.gameFrameRate = gameRate;
        }
        std::vector<Presents::Entry> got;
        for (uint16_t i = 0; i < 6; i++) {
            touchUnsampledTexel(uint16_t(firstValue + i));
            app->updateScreen();
            const uint64_t id = app->rendererState->presentCounter;
            std::unique_lock lock(presents->mutex);
            presents->changed.wait_for(lock, std::chrono::seconds(5), [&] {
                return !presents->entries.empty() && presents->entries.back().id >= id;
            });
            got.push_back(presents->entries.back());
        }
        return got;
    };
    const std::vector<Presents::Entry> paced = run(120, 30, 0x100);
    for (size_t i = 1; i < paced.size(); i++) {
        ASSERT_TRUE(paced[i].drawn);
        EXPECT_TRUE(paced[i].slept) << i;
        EXPECT_GE(paced[i].time - paced[i - 1].time, 8'333'333u) << i;
    }
    for (const auto& [target, game] : {std::pair{60u, 60u}, std::pair{30u, 60u}, std::pair{0u, 30u}}) {
        for (const Presents::Entry& e : run(target, game, uint16_t(0x200 + target))) {
            EXPECT_TRUE(e.drawn);
            EXPECT_FALSE(e.slept) << target << " over " << game;
        }
    }
}

}  // namespace
}  // namespace livetest
