// The present queue's ring and its thread without a swap chain (every entry is consumed and
// published, nothing drawn), and the pacing of presents.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "queues/present_queue.h"
#include "thread_clock.h"

namespace {

using namespace Prism;

// A queue whose thread reports every entry; the first entry can be held until released.
class PresentRing : public ::testing::Test {
protected:
    void start(bool holdFirst) {
        holdFirst_ = holdFirst;
        queue.observer = [this](const PresentQueue::PresentReport& report) {
            std::unique_lock lock(mutex_);
            reports.push_back(report);
            changed_.notify_all();
            if (holdFirst_ && reports.size() == 1) changed_.wait(lock, [&] { return released_; });
        };
        queue.setup(PresentQueue::External{});
    }
    void push(uint64_t id) {
        PresentEntry& entry = queue.entries[queue.writeCursor];
        entry.presentId = id;
        entry.workloadId = id;
        queue.advanceWrite();
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Waits (up to 5 s) until `count` entries were reported.
    bool waitForReports(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return reports.size() >= count; });
    }

    std::vector<PresentQueue::PresentReport> reports;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holdFirst_ = false;
    bool released_ = false;

protected:
    // Declared last, so destroyed first: its destructor joins the thread whose observer uses
    // the members above.
    PresentQueue queue;
};

TEST_F(PresentRing, OfTwoEntriesQueuedWhileBusyTheFirstIsSkippedAndBothIdsArePublished) {
    start(true);
    push(1);
    ASSERT_TRUE(waitForReports(1));
    // The thread is busy with entry 1: two more arrive.
    push(2);
    push(3);
    release();
    ASSERT_TRUE(waitForReports(3));
    queue.waitForPresented(3);
    EXPECT_EQ(queue.presented(), 3u);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].presentId, 1u);
    EXPECT_FALSE(reports[0].skipped);
    EXPECT_EQ(reports[1].presentId, 2u);
    EXPECT_TRUE(reports[1].skipped);   // a newer entry followed it
    EXPECT_EQ(reports[2].presentId, 3u);
    EXPECT_FALSE(reports[2].skipped);
}

TEST_F(PresentRing, TheProducerWaitsForAFreeSlotAndTheRingWraps) {
    start(true);
    push(1);
    ASSERT_TRUE(waitForReports(1));
    // Slot 0 is still in use: two more fit (one slot always stays between the cursors).
    push(2);
    push(3);
    EXPECT_EQ(queue.writeCursor, 3);
    std::thread producer([&] { push(4); });   // the ring is full: waits until slot 0 is freed
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(queue.presented(), 1u);
    release();
    producer.join();
    for (uint64_t id = 5; id <= 9; id++) push(id);
    queue.waitForPresented(9);
    EXPECT_EQ(queue.presented(), 9u);
    // Nine entries went round the four slots twice: the ninth is in slot 0.
    EXPECT_EQ(queue.writeCursor, 1);
    EXPECT_EQ(queue.lastWrittenIndex(), 0);
    EXPECT_EQ(queue.entries[0].presentId, 9u);
}

// A producer that finds the ring full sleeps until the present thread frees a slot.
TEST_F(PresentRing, AProducerWaitingForAFullRingSleeps) {
    start(true);
    push(1);
    ASSERT_TRUE(waitForReports(1));  // held by the present thread
    for (uint64_t id = 2; id <= 4; id++) push(id);
    auto producer = std::async(std::launch::async, [&] {
        const std::chrono::nanoseconds before = kit::threadCpuTime();
        push(5);  // the ring is full until the thread takes entry 2
        return kit::threadCpuTime() - before;
    });
    EXPECT_EQ(producer.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    release();
    ASSERT_EQ(producer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_LT(producer.get(), std::chrono::milliseconds(100)) << "the producer used the processor while it waited";
    queue.waitForPresented(5);
    EXPECT_EQ(queue.presented(), 5u);
}

TEST_F(PresentRing, RepeatLastPresentsTheLastEntryAgain) {
    start(false);
    push(1);
    push(2);
    queue.waitForPresented(2);
    ASSERT_TRUE(waitForReports(2));
    // The paused debugger re-stamps the last entry and asks for it again.
    PresentEntry& last = queue.entries[queue.lastWrittenIndex()];
    EXPECT_EQ(last.presentId, 2u);
    last.presentId = 3;
    last.paused = true;
    queue.repeatLast();
    queue.waitForPresented(3);
    ASSERT_TRUE(waitForReports(3));
    EXPECT_EQ(reports[2].presentId, 3u);
    EXPECT_EQ(queue.lastWrittenIndex(), 1);
}

TEST(PresentQueueStop, WaitersAreReleasedWhenTheQueueStops) {
    auto queue = std::make_unique<PresentQueue>();
    queue->setup(PresentQueue::External{});
    std::thread waiter([&] { queue->waitForPresented(100); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    queue->running = false;
    {
        std::lock_guard lock(queue->presentedIdMutex);
        queue->presentedIdCondition.notify_all();
    }
    waiter.join();
    queue.reset();   // joins the thread
}

TEST(PresentPacingTest, SleepsOnlyWhenPacedAboveTheGameRate) {
    const uint64_t last = 5'000'000'000ull;
    struct Case {
        const char* name;
        uint64_t lastPresent;
        uint32_t target, game;
        bool sleep;
        uint64_t until;
    } cases[] = {
        {"120 over a 30 game", last, 120, 30, true, last + 8'333'333},
        {"60 over a 20 game", last, 60, 20, true, last + 16'666'666},
        {"target equal to the game", last, 60, 60, false, 0},
        {"target below the game", last, 30, 60, false, 0},
        {"no target", last, 0, 30, false, 0},
        {"first present", 0, 120, 30, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PresentPacing pacing = presentPacing(c.lastPresent, c.target, c.game);
        EXPECT_EQ(pacing.sleep, c.sleep);
        EXPECT_EQ(pacing.until, c.until);
        if (c.sleep) { EXPECT_GE(pacing.until - c.lastPresent, 1'000'000'000ull / c.target); }
    }
}

}  // namespace
