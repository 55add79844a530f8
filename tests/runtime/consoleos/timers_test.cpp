// The count from the steady clock, the time and address calls, and the "Timer Thread":
// expiry order, periodic timers in real time, and a timer set again while it is active.
#include <algorithm>
#include <thread>
#include <vector>

#include "console.h"
#include "consoleos/consoleos.h"
#include "consoleos/timers.h"
#include "kit.h"

namespace {

using namespace std::chrono_literals;
using consoleos::count_to_ns;
using consoleos::ns_to_count;

class TimersTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        queue_ = kit::mesg_queue(512);
    }
    void TearDown() override {
        consoleos::stop_timer_thread();
        consoleos::drop_host_messages();
        platform::set_clock(nullptr);
        kit::RdramTest::TearDown();
    }
    // osSetTimer by the console convention: countdown and interval in counts.
    static void set_timer(uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t queue, uint32_t message) {
        kit::call(game::osSetTimer_recomp, timer, 0, countdown, interval, queue, message);
    }
    // Every timer message delivered so far, in order of arrival.
    std::vector<uint32_t> drain() {
        std::vector<uint32_t> got;
        kit::on_game_thread([&] {
            for (kit::Received r = kit::recv(queue_, false); r.result == 0; r = kit::recv(queue_, false))
                got.push_back(r.message);
        });
        return got;
    }
    // Puts a manual clock at `since_start` after the clock origin.
    void manual_clock_at(std::chrono::nanoseconds since_start) {
        clock_.advance(consoleos::clock_origin().time_since_epoch() + since_start);
        platform::set_clock(&clock_);
    }
    uint32_t queue_ = 0;
    kit::ManualClock clock_;
};

TEST_F(TimersTest, CountConversionsAndTheTimeCalls) {
    EXPECT_EQ(ns_to_count(1'000'000), 46875u);        // 1 ms
    EXPECT_EQ(ns_to_count(1'999), 46u);               // whole microseconds only
    EXPECT_EQ(count_to_ns(468'750), 10'000'000u);     // 10 ms
    EXPECT_EQ(count_to_ns(47), 1'000u);

    // 91,625,970 µs is 0x1_0000_002F counts.
    manual_clock_at(std::chrono::microseconds(91'625'970));
    EXPECT_EQ(consoleos::count_since_start(), 0x10000002Full);
    const kit::CallResult t = kit::call(game::osGetTime_recomp);
    EXPECT_EQ(t.v0, 1u);
    EXPECT_EQ(t.v1, 0x2Fu);
    EXPECT_EQ(kit::call(game::osGetCount_recomp).v0, 0x2Fu);
    clock_.advance(std::chrono::seconds(50));  // the low word past 2^31
    const uint64_t count = consoleos::count_since_start();
    ASSERT_GE(count & 0xFFFFFFFFu, 0x80000000u);
    EXPECT_EQ(kit::call(game::osGetCount_recomp).v0, count & 0xFFFFFFFFu) << "zero-extended";
    EXPECT_EQ(kit::call(game::osGetTime_recomp).v1 >> 32, 0xFFFFFFFFu) << "sign-extended";
}

TEST_F(TimersTest, VirtualToPhysical) {
    const std::pair<uint32_t, uint64_t> cases[] = {
        {0x80000400, 0x400}, {0xA0000000, 0}, {0xBFFFFFFF, 0x1FFFFFFF}, {0x00400000, 0x400000}, {0xC0000000, 0xC0000000},
    };
    for (auto [in, out] : cases) EXPECT_EQ(kit::call(game::osVirtualToPhysical_recomp, in).v0, out) << std::hex << in;
}

TEST_F(TimersTest, SetTimerWritesTheRecordInHostLayout) {
    manual_clock_at(1ms);
    consoleos::start_timer_thread(rdram_);
    const uint32_t timer = kit::alloc(0x20, 8);
    set_timer(timer, 0, 468'750, queue_, 9);
    uint64_t interval = 0, timestamp = 0;
    std::memcpy(&interval, rdram_ + (timer + 0x08 - 0x80000000u), 8);
    std::memcpy(&timestamp, rdram_ + (timer + 0x10 - 0x80000000u), 8);
    EXPECT_EQ(interval, 468'750u);
    EXPECT_EQ(timestamp, 46'875u + 468'750u) << "countdown 0: the first expiry is one interval away";
    EXPECT_EQ(kit::r32(timer + 0x18), queue_);
    EXPECT_EQ(kit::r32(timer + 0x1C), 9u);
}

TEST_F(TimersTest, EqualExpiriesFireInAddressOrder) {
    // With the clock standing still both timers have the same timestamp.
    manual_clock_at(5ms);
    consoleos::start_timer_thread(rdram_);
    const uint32_t low = kit::alloc(0x20, 8), high = kit::alloc(0x20, 8);
    set_timer(high, ns_to_count(30'000'000), 0, queue_, 2);
    set_timer(low, ns_to_count(30'000'000), 0, queue_, 1);
    std::vector<uint32_t> got;
    for (auto deadline = std::chrono::steady_clock::now() + 5s; got.size() < 2 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(5ms);
        for (uint32_t m : drain()) got.push_back(m);
    }
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 2}));
}

TEST_F(TimersTest, OneShotFiresOnceAfterItsCountdown) {
    consoleos::start_timer_thread(rdram_);
    const uint32_t timer = kit::alloc(0x20, 8);
    const auto set_at = std::chrono::steady_clock::now();
    set_timer(timer, 46'875, 0, queue_, 0x51);  // 1 ms
    std::vector<uint32_t> got;
    auto first = set_at;
    while (got.empty() && std::chrono::steady_clock::now() < set_at + 5s) {
        got = drain();
        first = std::chrono::steady_clock::now();
    }
    EXPECT_GE(first - set_at, 1ms);
    std::this_thread::sleep_for(30ms);
    for (uint32_t m : drain()) got.push_back(m);
    EXPECT_EQ(got, (std::vector<uint32_t>{0x51}));
}

TEST_F(TimersTest, PeriodicTimerOf10msPostsAHundredMessagesASecond) {
    consoleos::start_timer_thread(rdram_);
    const uint32_t timer = kit::alloc(0x20, 8);
    const auto set_at = std::chrono::steady_clock::now();
    set_timer(timer, 0, 468'750, queue_, 0x10);
    // Counted over two seconds against the time that really passed, the messages taken as they
    // arrive. A timer thread kept from running for more than 100 ms starts again from then by
    // design, dropping the expiries it missed: a gap of more than 100 ms between two arrivals
    // (a stalled timer thread, or a stalled test thread that then finds a burst) is not counted
    // against the timer.
    std::vector<uint32_t> got;
    auto last_arrival = set_at;
    std::chrono::steady_clock::duration stalled{};
    const auto take = [&] {
        const std::vector<uint32_t> now_got = drain();
        const auto now = std::chrono::steady_clock::now();
        if (now_got.empty()) return;
        if (now - last_arrival > 100ms) stalled += now - last_arrival;
        last_arrival = now;
        got.insert(got.end(), now_got.begin(), now_got.end());
    };
    while (std::chrono::steady_clock::now() < set_at + 2s) {
        std::this_thread::sleep_for(5ms);
        take();
    }
    const auto before_stop = std::chrono::steady_clock::now() - set_at;
    consoleos::stop_timer_thread();
    const auto after_stop = std::chrono::steady_clock::now() - set_at;
    take();
    EXPECT_GE(static_cast<int64_t>(got.size()), static_cast<int64_t>((before_stop - stalled) / 10ms) - 3)
        << "over " << before_stop / 1ms << " ms, " << stalled / 1ms << " ms of it in gaps over 100 ms";
    EXPECT_LE(static_cast<int64_t>(got.size()), static_cast<int64_t>(after_stop / 10ms) + 2) << "over " << after_stop / 1ms << " ms";
    EXPECT_EQ(std::count(got.begin(), got.end(), 0x10u), static_cast<std::ptrdiff_t>(got.size()));
}

TEST_F(TimersTest, SettingAnActiveTimerAgainReplacesItsExpiry) {
    consoleos::start_timer_thread(rdram_);
    const uint32_t a = kit::alloc(0x20, 8), b = kit::alloc(0x20, 8);
    const auto set_at = std::chrono::steady_clock::now();
    set_timer(a, ns_to_count(200'000'000), 0, queue_, 0xA0);  // 200 ms
    set_timer(b, ns_to_count(60'000'000), 0, queue_, 0xB0);   // 60 ms
    set_timer(a, ns_to_count(20'000'000), 0, queue_, 0xA1);   // again: 20 ms, another message
    // Both messages, then until well past the 200 ms of the first setting of a.
    std::vector<uint32_t> got;
    while (got.size() < 2 && std::chrono::steady_clock::now() < set_at + 30s) {
        std::this_thread::sleep_for(5ms);
        for (uint32_t m : drain()) got.push_back(m);
    }
    std::this_thread::sleep_until(std::max(std::chrono::steady_clock::now(), set_at + 350ms));
    for (uint32_t m : drain()) got.push_back(m);
    EXPECT_EQ(got, (std::vector<uint32_t>{0xA1, 0xB0})) << "the first setting of a is gone";
}

}  // namespace
