// The engine's limits moved into native code: the free queue's native overflow and its drain,
// holders past the item byte's 127, and the end of the game's entry function.
#include <thread>

#include "consoleos/threads.h"
#include "diag_fixture.h"
#include "assets/hooks.h"
#include "boot/hooks.h"
#include "memory/memory.h"

namespace {

using namespace diagtest;
namespace Q = game::queues;

constexpr uint32_t kQueue = 0x80100000, kQueue2 = 0x80101000, kHolder = 0x80102000;

class FreeQueueTest : public DiagTest {
protected:
    // QueueFree of one item (kind 7, 3 frames) through the game's function.
    void queue_free(uint32_t queue, uint32_t item, uint16_t kind = 7, uint16_t frames = 3) {
        // The holder is the word that points at the item. An overflowing free clears it, so it has
        // to be written again before each call.
        kit::w32(kHolder, item);
        kit::call(game::QueueFree, queue, kHolder, static_cast<uint32_t>(kind), static_cast<uint32_t>(frames));
    }
    static uint32_t count(uint32_t queue) { return kit::r16(queue + game::mem::free_queue::count); }
    // An entry is the item's address, then the kind at +4 and the frames at +6, both halfwords.
    static uint32_t entry_item(uint32_t queue, uint32_t i) { return kit::r32(queue + 8 * i); }
};

// Entries are queued by the game until its count stands at 240; from then on they go to a native
// list and the count no longer moves. The list's length is printed at 1 and then once it is more
// than 50 above the last printed length: 1, 52, 103. The next would be 154, which 120 waiting
// entries do not reach.
TEST_F(FreeQueueTest, The240thEntryGoesToTheGameLaterOnesWaitNatively) {
    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < 240; i++) queue_free(kQueue, 0x80300000 + 8 * i);
    EXPECT_EQ(count(kQueue), 240u);
    EXPECT_EQ(morva::free_queue_waiting(), 0u);
    queue_free(kQueue, 0x80400000);
    EXPECT_EQ(count(kQueue), 240u);
    EXPECT_EQ(kit::r32(kHolder), 0u);  // the caller's pointer cleared
    EXPECT_EQ(morva::free_queue_waiting(), 1u);
    for (uint32_t i = 1; i < 120; i++) queue_free(kQueue, 0x80400000 + 8 * i);
    EXPECT_EQ(count(kQueue), 240u);  // never near the game's 255
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Free queue full: 1 item(s) waiting to be freed\n"
              "Free queue full: 52 item(s) waiting to be freed\n"
              "Free queue full: 103 item(s) waiting to be freed\n");
}

// With 60 waiting and the count lowered to 150, the drain has room for 50 before it reaches 200.
// It takes them from the end of the list, so items 59 down to 10 go into entries 150 to 199 and
// items 0 to 9 stay.
TEST_F(FreeQueueTest, TheDrainRefillsAQueueUpTo200NewestFirst) {
    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < 240; i++) queue_free(kQueue, 0x80300000 + 8 * i);
    for (uint32_t i = 0; i < 60; i++) queue_free(kQueue, 0x80400000 + 8 * i);
    morva::drain_free_queue_overflow(kit::rdram(), &ctx_);
    EXPECT_EQ(morva::free_queue_waiting(), 60u);  // no room
    kit::w16(kQueue + game::mem::free_queue::count, 150);       // the game freed 90
    const uint64_t sp = ctx_.gpr[reg::sp];
    // The drain is given the running context, so a marker in a0 shows whether the registers come
    // back as they were.
    ctx_.gpr[reg::a0] = 0x1234;
    morva::drain_free_queue_overflow(kit::rdram(), &ctx_);
    EXPECT_EQ(ctx_.gpr[reg::a0], 0x1234u);  // the overlay's registers as they were
    EXPECT_EQ(ctx_.gpr[reg::sp], sp);
    EXPECT_EQ(count(kQueue), 200u);
    EXPECT_EQ(morva::free_queue_waiting(), 10u);
    for (uint32_t i = 0; i < 50; i++) {
        EXPECT_EQ(entry_item(kQueue, 150 + i), 0x80400000 + 8 * (59 - i)) << i;
        EXPECT_EQ(kit::r16(kQueue + 8 * (150 + i) + 4), 7u);
        EXPECT_EQ(kit::r16(kQueue + 8 * (150 + i) + 6), 3u);
    }
    // Refilled and full again, the next frame waits; after the game frees, the rest follow.
    kit::w16(kQueue + game::mem::free_queue::count, 0);
    morva::drain_free_queue_overflow(kit::rdram(), &ctx_);
    EXPECT_EQ(morva::free_queue_waiting(), 0u);
    EXPECT_EQ(count(kQueue), 10u);
    EXPECT_EQ(entry_item(kQueue, 9), 0x80400000u);
    // The list is empty: the line is written again only past the last logged length + 50.
    for (uint32_t i = 0; i < 230; i++) queue_free(kQueue, 0x80500000 + 8 * i);
    // The queue already held 10, so the 230 filled it to 240 and these 110 all wait. The last
    // printed length is still 52, from before the list emptied, so lengths 1 and 52 print nothing
    // this time and only 103 does.
    for (uint32_t i = 0; i < 110; i++) queue_free(kQueue, 0x80600000 + 8 * i);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Free queue full: 1 item(s) waiting to be freed\n"
              "Free queue full: 52 item(s) waiting to be freed\n"
              "Free queue full: 103 item(s) waiting to be freed\n");
}

// The drain looks at the last waiting entry and stops when that entry's queue has no room, even if
// an earlier entry's queue is empty. Here kQueue2's entry is last: at a count of 200 both stay, at
// 199 it goes in, and kQueue's entry follows in the same drain.
TEST_F(FreeQueueTest, AFullQueueAtTheBackHoldsTheRest) {
    testing::internal::CaptureStdout();
    kit::w16(kQueue + game::mem::free_queue::count, 240);
    kit::w16(kQueue2 + game::mem::free_queue::count, 240);
    queue_free(kQueue, 0x80400000);
    queue_free(kQueue2, 0x80400008);
    kit::w16(kQueue + game::mem::free_queue::count, 0);
    kit::w16(kQueue2 + game::mem::free_queue::count, 200);
    morva::drain_free_queue_overflow(kit::rdram(), &ctx_);
    EXPECT_EQ(morva::free_queue_waiting(), 2u);
    EXPECT_EQ(count(kQueue), 0u);
    kit::w16(kQueue2 + game::mem::free_queue::count, 199);
    morva::drain_free_queue_overflow(kit::rdram(), &ctx_);
    EXPECT_EQ(morva::free_queue_waiting(), 0u);
    EXPECT_EQ(count(kQueue2), 200u);
    EXPECT_EQ(count(kQueue), 1u);
    testing::internal::GetCapturedStdout();
}

// The overflow function is called directly: true means it kept the entry natively, false leaves
// the call to the game. The count of 240 makes kQueue full, so a false for it comes from the
// addresses and not from free room.
TEST_F(FreeQueueTest, CallsOutsideGameMemoryGoToTheGame) {
    kit::w16(kQueue + game::mem::free_queue::count, 240);
    const struct {
        const char* what;
        uint32_t queue, holder;
        bool kept;
    } cases[] = {
        {"the queue outside game memory", 0x80E6A000, kHolder, false},
        {"the queue not aligned", kQueue + 2, kHolder, false},
        {"the pointer in the edition's memory", kQueue, 0x80F00000, true},
        {"the pointer above it", kQueue, 0x81000000, false},
        {"the pointer not aligned", kQueue, kHolder + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        morva::reset_guards();
        EXPECT_EQ(morva::free_queue_overflow(kit::rdram(), &ctx_, c.queue, c.holder, 7, 0), c.kept);
    }
}

class HolderTest : public DiagTest {
protected:
    static constexpr uint32_t kItems = 0x80110000, kCounts = 0x80111000;
    void SetUp() override {
        DiagTest::SetUp();
        kit::w32(game::mem::loaded_table, kItems);
        kit::w32(game::mem::holder_table, kCounts);
        kit::w32(game::mem::assets_count, 64);
    }
    // True when the holder was counted natively; false leaves the counting to the game. The game's
    // own counting is not run here, so the tests set the byte by hand.
    static bool hold(int32_t id) { return game::hooks::assets::extra_holder(kit::rdram(), id); }
};

TEST_F(HolderTest, HoldersPast127AreCountedNatively) {
    testing::internal::CaptureStdout();
    kit::w8(kCounts + 5, 126);
    EXPECT_FALSE(hold(5));  // the game counts its own up to 127
    kit::w8(kCounts + 5, 127);
    EXPECT_TRUE(hold(5));  // the 128th
    EXPECT_TRUE(hold(5));  // the 129th
    EXPECT_EQ(kit::r8(kCounts + 5), 127u);
    // Native holders are released first: two releases use up the two counted above while the byte
    // stays at 127, and the third takes the byte to 126.
    EXPECT_EQ(kit::call(game::ReleaseBundleItem, 5).u32(), 0u);
    EXPECT_EQ(kit::call(game::ReleaseBundleItem, 5).u32(), 0u);
    EXPECT_EQ(kit::r8(kCounts + 5), 127u);  // both native holders gone, the byte untouched
    EXPECT_EQ(kit::call(game::ReleaseBundleItem, 5).u32(), 0u);
    EXPECT_EQ(kit::r8(kCounts + 5), 126u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bundle item 5 has over 127 holders (counted past the game's byte)\n");
}

TEST_F(HolderTest, AByteThatMovedDropsTheNativeCountAndLinesStopAtFive) {
    testing::internal::CaptureStdout();
    for (int32_t id = 10; id < 17; id++) {
        kit::w8(kCounts + id, 127);
        EXPECT_TRUE(hold(id));
    }
    kit::w8(kCounts + 10, 100);  // the game's count moved without us
    // A native count only has meaning while the byte stands at 127. Finding 100, the release
    // forgets it and lowers the byte to 99; putting 127 back does not revive it.
    EXPECT_EQ(kit::call(game::ReleaseBundleItem, 10).u32(), 0u);
    EXPECT_EQ(kit::r8(kCounts + 10), 99u);
    kit::w8(kCounts + 10, 127);
    EXPECT_EQ(kit::call(game::ReleaseBundleItem, 10).u32(), 0u);
    EXPECT_EQ(kit::r8(kCounts + 10), 126u);  // nothing native left for it
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "Bundle item 10 has over 127 holders (counted past the game's byte)\n"
              "Bundle item 11 has over 127 holders (counted past the game's byte)\n"
              "Bundle item 12 has over 127 holders (counted past the game's byte)\n"
              "Bundle item 13 has over 127 holders (counted past the game's byte)\n"
              "Bundle item 14 has over 127 holders (counted past the game's byte)\n");
}

TEST_F(DiagTest, TheEntryEndsAtTheFirstStepAfterQuitting) {
    kit::ManualClock clock;
    kit::ScopedClock scoped(clock);
    std::atomic<bool> ended{false};
    std::thread entry([&] {
        // end_wait leaves by throwing, and an exception that escapes a thread's function ends the
        // whole program, so it is caught inside the thread.
        try {
            game::hooks::boot::end_wait(kit::rdram());
        } catch (const consoleos::thread_terminated&) {
            ended = true;
        }
    });
    const auto t0 = clock.now();
    auto wake = clock.next_wakeup();
    ASSERT_TRUE(wake.has_value());
    EXPECT_EQ(*wake - t0, std::chrono::milliseconds(20));
    clock.set(*wake);
    wake = clock.next_wakeup();  // not quitting: another 20 ms
    ASSERT_TRUE(wake.has_value());
    EXPECT_EQ(*wake - t0, std::chrono::milliseconds(40));
    EXPECT_FALSE(ended.load());
    // The flag goes up before the clock moves. The other way round, the thread could wake at 40
    // ms, find the flag down and sleep until 60 ms, a time this test does not set.
    g_quitting = true;
    clock.set(*wake);
    EXPECT_TRUE(kit::wait_until([&] { return ended.load(); }));
    entry.join();
}

}  // namespace
