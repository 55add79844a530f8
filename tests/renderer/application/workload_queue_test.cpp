// The workload ring and its threads without a device: what the workload thread draws for each
// published workload (through a recording frame drawer), the hand-over with the present side,
// the full ring, paused repeats, the idle thread and the capture arithmetic.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "queues/queue_shared_state.h"
#include "queues/workload_queue.h"
#include "thread_clock.h"

namespace {

using namespace Prism;
using namespace std::chrono_literals;

constexpr uint32_t viAddress = 0x00100000;

struct DrawnFrame {
    uint64_t workloadId;
    uint32_t frameNumber;
    float w0, w1;
    uint32_t target;  // interpolation target number, 0 the VI framebuffer's own
};

// What the present thread would have done by the time a workload's first frame is drawn.
struct PreviousRecord {
    uint64_t workloadId;
    uint32_t available;
    bool stop;
};

class WorkloadQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
        shared.userConfig.refreshRateTarget = 60;
        shared.userConfig.idleWorkActive = false;
        Framebuffer* fb = shared.framebufferManager.getOrCreate(viAddress, 2, 320, 240);
        fb->presented = 1;
        queue.clock = [] { return int64_t(0); };  // drawing never falls behind
        queue.frameDrawer = [this](WorkloadQueue& q, const WorkloadFrame& frame) { draw(q, frame); };
    }
    void TearDown() override { queue.stop(); }

    void start() {
        BufferUploader* none[3] = {};
        queue.setup(nullptr, nullptr, none, nullptr, &shared, nullptr, nullptr, nullptr, UserConfiguration::GraphicsAPI::Vulkan);
    }

    // Makes the workload thread hold the first workload until the promise is kept.
    std::promise<void> holdFirstWorkload() {
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        onDraw = [released](const WorkloadFrame&, uint64_t id) {
            if (id == 1) released.wait();
        };
        return release;
    }

    // Fills the write slot as a frame submission would and publishes it.
    void publish(uint32_t gameRate, bool drawsVI = true) {
        Workload& w = queue.writeWorkload();
        w.resetWithId(0);
        w.addEntry(drawsVI ? viAddress : 0x00200000, 0, 2, 320, 0);
        w.fbPairs[0].drawRect = FixedRect(0, 0, 1280, 960);
        w.fbPairCount = 1;
        w.id = ++published;
        w.presentId = published;
        w.gameFrameRate = gameRate;
        w.viewWidth = 320;
        w.viewHeight = 240;
        queue.advanceWrite();
    }

    void draw(WorkloadQueue& q, const WorkloadFrame& frame) {
        const uint64_t id = q.workloads[frame.workloadIndex].id;
        if (frame.frameNumber == 0) {
            // Stand in for the present thread: everything made available has been shown.
            std::lock_guard lock(shared.interpolationMutex);
            auto& previous = shared.interpolationRecords[shared.interpolationIndex ^ 1u];
            records.push_back({id, previous.availableFrames, previous.stop});
            previous.presentedFrames = previous.availableFrames;
        }
        if (onDraw) onDraw(frame, id);
        std::lock_guard lock(mutex);
        frames.push_back({id, frame.frameNumber, frame.weights.w0, frame.weights.w1, frame.interpolationTargetNumber});
        drawn.notify_all();
    }

    // Waits until `count` frames were drawn and the workload thread has finished the workload.
    std::vector<DrawnFrame> waitForFrames(size_t count) {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(drawn.wait_for(lock, 10s, [&] { return frames.size() >= count; })) << frames.size() << " of " << count;
        lock.unlock();
        queue.waitWhileProcessing();
        lock.lock();
        return frames;
    }

    QueueSharedState shared;
    WorkloadQueue queue;
    uint64_t published = 0;
    std::function<void(const WorkloadFrame&, uint64_t)> onDraw;
    std::mutex mutex;
    std::condition_variable drawn;
    std::vector<DrawnFrame> frames;
    std::vector<PreviousRecord> records;
};

TEST_F(WorkloadQueueTest, TwentyToSixtyDrawsThreeFramesPerWorkloadTwoIntoInterpolationTargets) {
    shared.userConfig.refreshRateTarget = 60;
    start();
    publish(20);
    waitForFrames(3);
    publish(20);
    const std::vector<DrawnFrame> got = waitForFrames(6);
    ASSERT_EQ(got.size(), 6u);
    const float third = 1.0f / 3.0f;
    const DrawnFrame expected[] = {
        {1, 0, 0.0f, third, 0}, {1, 1, third, 2 * third, 1}, {1, 2, 2 * third, 1.0f, 2},
        {2, 0, 0.0f, third, 0}, {2, 1, third, 2 * third, 1}, {2, 2, 2 * third, 1.0f, 2},
    };
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(got[i].workloadId, expected[i].workloadId) << i;
        EXPECT_EQ(got[i].frameNumber, expected[i].frameNumber) << i;
        EXPECT_FLOAT_EQ(got[i].w0, expected[i].w0) << i;
        EXPECT_FLOAT_EQ(got[i].w1, expected[i].w1) << i;
        EXPECT_EQ(got[i].target, expected[i].target) << i;
    }
    EXPECT_EQ(shared.interpolationTargets.size(), 2u);
    EXPECT_EQ(shared.gameFrameRate, 20u);
    // The second workload saw the first one's two interpolated frames made available.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].available, 2u);
    EXPECT_FALSE(records[1].stop);
    queue.waitForProcessed(2);
    EXPECT_EQ(queue.processedId, 2u);
}

TEST_F(WorkloadQueueTest, EqualRatesAndNoVIPairDrawOneFrameWithoutTargets) {
    struct Case {
        uint32_t gameRate;
        bool drawsVI;
    };
    shared.userConfig.refreshRateTarget = 60;
    start();
    const Case cases[] = {{60, true}, {20, false}, {0, true}};
    size_t total = 0;
    for (const Case& c : cases) {
        publish(c.gameRate, c.drawsVI);
        total++;
        const std::vector<DrawnFrame> got = waitForFrames(total);
        ASSERT_EQ(got.size(), total) << c.gameRate;
        EXPECT_FLOAT_EQ(got.back().w0, 0.0f);
        EXPECT_FLOAT_EQ(got.back().w1, 1.0f);
        EXPECT_EQ(got.back().target, 0u);
    }
    EXPECT_TRUE(shared.interpolationTargets.empty());
}

TEST_F(WorkloadQueueTest, ANewerWorkloadPublishedDuringFrameOneStopsTheWorkload) {
    start();
    onDraw = [this](const WorkloadFrame& frame, uint64_t id) {
        // The graphics thread finishes its next frame while frame 1 of 3 is drawn.
        if (id == 1 && frame.frameNumber == 1) publish(20);
    };
    publish(20);
    const std::vector<DrawnFrame> got = waitForFrames(5);
    ASSERT_GE(got.size(), 5u);
    // Frame 2 of the first workload was never drawn; the next one starts at its beginning.
    EXPECT_EQ(got[0].workloadId, 1u);
    EXPECT_EQ(got[1].workloadId, 1u);
    EXPECT_EQ(got[1].frameNumber, 1u);
    EXPECT_EQ(got[2].workloadId, 2u);
    EXPECT_EQ(got[2].frameNumber, 0u);
    EXPECT_FLOAT_EQ(got[2].w0, 0.0f);
    EXPECT_FLOAT_EQ(got[2].w1, 1.0f / 3.0f);
    // The present side found the first workload's record stopped at its one available frame.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[1].stop);
    EXPECT_EQ(records[1].available, 1u);
}

TEST_F(WorkloadQueueTest, AFullRingMakesTheProducerWaitThenGoOn) {
    std::promise<void> release = holdFirstWorkload();
    start();
    publish(20);  // the workload thread takes it and holds on to it
    auto producer = std::async(std::launch::async, [this] {
        publish(20);
        publish(20);  // waits: the slot before the one being drawn stays free
        publish(20);
    });
    EXPECT_EQ(producer.wait_for(50ms), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(producer.wait_for(10s), std::future_status::ready);
    const std::vector<DrawnFrame> got = waitForFrames(4);
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(got[i].workloadId, i + 1);
}

// A producer that finds the ring full sleeps until the workload thread frees a slot: spinning
// took the processor from the thread it waited for wherever the two shared a core.
TEST_F(WorkloadQueueTest, AProducerWaitingForAFullRingSleeps) {
    std::promise<void> release = holdFirstWorkload();
    start();
    publish(20);
    auto producer = std::async(std::launch::async, [this] {
        const std::chrono::nanoseconds before = kit::threadCpuTime();
        for (int i = 0; i < 3; i++) publish(20);  // the third waits for the held slot
        return kit::threadCpuTime() - before;
    });
    EXPECT_EQ(producer.wait_for(400ms), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(producer.wait_for(10s), std::future_status::ready);
    EXPECT_LT(producer.get(), 100ms) << "the producer used the processor while it waited";
    EXPECT_EQ(waitForFrames(4).size(), 4u);
}

TEST_F(WorkloadQueueTest, APausedRepeatDrawsTheLastWorkloadAgainAtItsWeightAndKeepsItsSlot) {
    shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
    start();
    publish(20);
    waitForFrames(1);
    const int32_t freeBefore = queue.freeCursor;
    Workload& last = queue.workloads[queue.lastWrittenIndex()];
    last.paused = true;
    last.pausedInterpolationWeight = 0.25f;
    queue.repeatLast();
    const std::vector<DrawnFrame> got = waitForFrames(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].workloadId, 1u);
    EXPECT_FLOAT_EQ(got[1].w0, 0.75f);
    EXPECT_FLOAT_EQ(got[1].w1, 0.25f);
    EXPECT_EQ(queue.freeCursor, freeBefore);
}

TEST_F(WorkloadQueueTest, TheIdleThreadDispatchesOnlyWhileActiveAndNeverWaitsForTheGPULock) {
    shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
    start();
    publish(20);
    waitForFrames(1);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(queue.idleDispatches.load(), 0u);
    EXPECT_EQ(queue.idleSkips.load(), 0u);

    auto waitUntil = [](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        return condition();
    };
    {
        // While the command list is in use the idle thread keeps coming back without waiting.
        std::lock_guard gpu(queue.gpuMutex);
        {
            std::lock_guard config(shared.configMutex);
            shared.userConfig.idleWorkActive = true;
            shared.userConfigChanged = true;
        }
        publish(20);
        EXPECT_TRUE(waitUntil([&] { return queue.idleSkips.load() >= 3; }));
        EXPECT_EQ(queue.idleDispatches.load(), 0u);
    }
    EXPECT_TRUE(waitUntil([&] { return queue.idleDispatches.load() >= 3; }));

    {
        std::lock_guard config(shared.configMutex);
        shared.userConfig.idleWorkActive = false;
        shared.userConfigChanged = true;
    }
    publish(20);
    waitForFrames(3);
    // At most the dispatch already under way when the switch went off.
    const uint64_t settled = queue.idleDispatches.load() + 1;
    std::this_thread::sleep_for(20ms);
    EXPECT_LE(queue.idleDispatches.load(), settled);
}

TEST_F(WorkloadQueueTest, AChangedSwapChainDropsTheInterpolationTargetsAndTheRenderTargets) {
    start();
    publish(20);
    waitForFrames(3);
    ASSERT_EQ(shared.interpolationTargets.size(), 2u);
    {
        std::lock_guard managers(shared.managerMutex);
        shared.renderTargetManager.get(RenderTargetKey(viAddress, 320, 2, 1));
        ASSERT_EQ(shared.renderTargetManager.targets.size(), 1u);
    }
    {
        // The present thread has shown the interpolated frames: the targets may go.
        std::lock_guard lock(shared.interpolationMutex);
        auto& record = shared.interpolationRecords[shared.interpolationIndex];
        record.presentedFrames = record.availableFrames;
    }
    {
        std::lock_guard config(shared.configMutex);
        shared.userConfig.refreshRate = UserConfiguration::RefreshRate::Original;
        shared.swapChainWidth = 1920;
        shared.swapChainHeight = 1080;
        shared.swapChainSizeChanged = true;
    }
    publish(20);
    waitForFrames(4);
    std::lock_guard managers(shared.managerMutex);
    EXPECT_TRUE(shared.interpolationTargets.empty());
    EXPECT_TRUE(shared.renderTargetManager.targets.empty());
    EXPECT_FLOAT_EQ(shared.resolutionScale[1], 4.5f);
}

TEST_F(WorkloadQueueTest, ACaptureOfAFramebufferWithoutPixelsAnswersEmpty) {
    start();
    struct Answer {
        bool pixels;
        uint32_t width, height;
    };
    std::vector<Answer> answers;
    {
        std::lock_guard lock(shared.captureMutex);
        for (uint32_t address : {viAddress, 0x00300000u}) {
            FramebufferCaptureRequest request;
            request.address = address;
            request.rect[2] = 320.0f;
            request.rect[3] = 240.0f;
            request.callback = [&answers](const uint8_t* pixels, uint32_t w, uint32_t h) {
                answers.push_back({pixels != nullptr, w, h});
            };
            shared.captureRequests.push_back(std::move(request));
        }
    }
    publish(20);
    waitForFrames(1);
    // A known framebuffer whose target holds nothing yet, and an unknown address.
    ASSERT_EQ(answers.size(), 2u);
    for (const Answer& a : answers) {
        EXPECT_FALSE(a.pixels);
        EXPECT_EQ(a.width, 0u);
        EXPECT_EQ(a.height, 0u);
    }
    std::lock_guard lock(shared.captureMutex);
    EXPECT_TRUE(shared.captureRequests.empty());
}

TEST(CaptureRegionTest, ScaledRoundedAndClampedRegions) {
    struct Case {
        const char* name;
        float rect[4];
        float sx, sy;
        uint32_t targetWidth, targetHeight;
        int32_t left, top, right, bottom;
    };
    const Case cases[] = {
        {"whole picture at scale 2", {0, 0, 320, 240}, 2.0f, 2.0f, 640, 480, 0, 0, 640, 480},
        // A target widened for 16:9 keeps the 4:3 picture's proportions about its centre.
        {"widened target", {0, 0, 320, 240}, 8.0f / 3.0f, 2.0f, 854, 480, 107, 0, 747, 480},
        {"halves round away from zero", {0.25f, 0.25f, 10.25f, 10.75f}, 2.0f, 2.0f, 640, 480, 1, 1, 21, 22},
        {"clamped to the target", {-10, -10, 400, 300}, 1.0f, 1.0f, 320, 240, 0, 0, 320, 240},
        {"outside the target", {400, 0, 500, 10}, 1.0f, 1.0f, 320, 240, 320, 0, 320, 10},
    };
    for (const Case& c : cases) {
        const CaptureRegion r = captureRegion(c.rect, c.sx, c.sy, c.targetWidth, c.targetHeight);
        EXPECT_EQ(r.left, c.left) << c.name;
        EXPECT_EQ(r.top, c.top) << c.name;
        EXPECT_EQ(r.right, c.right) << c.name;
        EXPECT_EQ(r.bottom, c.bottom) << c.name;
    }
    const CaptureRegion outside = captureRegion(cases[4].rect, 1.0f, 1.0f, 320, 240);
    EXPECT_TRUE(outside.empty());
    EXPECT_EQ(outside.width(), 0u);
    EXPECT_EQ(outside.height(), 0u);
}

TEST(CaptureRegionTest, PixelsBecomeOpaqueRGBA8FromEitherChannelWidth) {
    // Two pixels a row, rows padded to 3 pixels.
    const uint8_t eight[] = {10, 20, 30, 0, 40, 50, 60, 7, 99, 99, 99, 99,  //
                             1, 2, 3, 4, 5, 6, 7, 8, 99, 99, 99, 99};
    EXPECT_EQ(captureToRGBA8(eight, 2, 2, 12, false),
              (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 1, 2, 3, 255, 5, 6, 7, 255}));
    const uint8_t sixteen[] = {0x11, 0xA0, 0x22, 0xB0, 0x33, 0xC0, 0x44, 0x00};
    EXPECT_EQ(captureToRGBA8(sixteen, 1, 1, 8, true), (std::vector<uint8_t>{0xA0, 0xB0, 0xC0, 255}));
}

}  // namespace
