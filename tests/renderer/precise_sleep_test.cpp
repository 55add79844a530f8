#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "common/precise_sleep.h"
#include "common/timer.h"
#include "kit.h"

namespace {

using namespace std::chrono_literals;

// A clock for the sleep loop: every reading costs `read`, every thread sleep overshoots
// its wake-up time by `overshoot`.
class ScriptedClock final : public platform::Clock {
public:
    ScriptedClock(std::chrono::nanoseconds read, std::chrono::nanoseconds overshoot) : read_(read), overshoot_(overshoot) {}
    platform::steady_time now() override {
        reads++;
        auto t = t_;
        t_ += read_;
        return t;
    }
    void sleep_until(platform::steady_time when) override {
        sleeps++;
        t_ = std::max(t_, when) + overshoot_;
    }
    int64_t ns() const { return std::chrono::duration_cast<std::chrono::nanoseconds>(t_.time_since_epoch()).count(); }
    int reads = 0;
    int sleeps = 0;

private:
    platform::steady_time t_{std::chrono::seconds(10)};
    std::chrono::nanoseconds read_, overshoot_;
};

// Runs `body` on a fresh thread, so it starts from fresh sleep statistics.
template <typename F>
void onFreshThread(F body) {
    std::thread t(body);
    t.join();
}

TEST(PreciseSleep, PastTargetReturnsAtOnce) {
    onFreshThread([] {
        ScriptedClock clock(1us, 0ns);
        kit::ScopedClock scoped(clock);
        Prism::preciseSleepUntil(clock.ns() - 1);
        EXPECT_EQ(clock.sleeps, 0);
        EXPECT_EQ(clock.reads, 1);  // no spin either
    });
}

TEST(PreciseSleep, ShortWaitSpinsWithoutSleeping) {
    onFreshThread([] {
        ScriptedClock clock(1us, 0ns);
        kit::ScopedClock scoped(clock);
        int64_t target = clock.ns() + 50'000;
        Prism::preciseSleepUntil(target);
        EXPECT_EQ(clock.sleeps, 0);
        EXPECT_GE(clock.ns(), target);
        EXPECT_EQ(Prism::preciseSleepStatistics().count, 1u);
    });
}

TEST(PreciseSleep, SleepsUpdateTheEstimate) {
    onFreshThread([] {
        // One thread sleep that really takes 200 us: mean 150 us, m2 = 50 us x 100 us,
        // estimate = mean + 2 sqrt(m2 / 1).
        ScriptedClock clock(0ns, 100us);
        kit::ScopedClock scoped(clock);
        int64_t target = clock.ns() + 150'000;
        Prism::preciseSleepUntil(target);
        const auto& st = Prism::preciseSleepStatistics();
        EXPECT_EQ(clock.sleeps, 1);
        EXPECT_EQ(st.count, 2u);
        EXPECT_DOUBLE_EQ(st.mean, 0.00015);
        EXPECT_NEAR(st.m2, 5e-9, 1e-20);
        EXPECT_NEAR(st.estimate, 0.00015 + 2.0 * std::sqrt(5e-9), 1e-15);
    });
}

TEST(PreciseSleep, LongSleepsCountButDoNotTeach) {
    onFreshThread([] {
        // Every thread sleep takes 3 ms: the 10 ms wait takes four of them and the
        // statistics keep their start values.
        ScriptedClock clock(0ns, 2900us);
        kit::ScopedClock scoped(clock);
        int64_t target = clock.ns() + 10'000'000;
        Prism::preciseSleepUntil(target);
        const auto& st = Prism::preciseSleepStatistics();
        EXPECT_EQ(clock.sleeps, 4);
        EXPECT_EQ(st.count, 1u);
        EXPECT_EQ(st.estimate, 0.0001);
    });
}

TEST(PreciseSleep, RealClockNeverWakesEarly) {
    onFreshThread([] {
        for (int i = 0; i < 5; i++) {
            int64_t target = Prism::Timer::current() + 2'000'000;
            Prism::preciseSleepUntil(target);
            EXPECT_GE(Prism::Timer::current(), target);
        }
    });
}

}  // namespace
