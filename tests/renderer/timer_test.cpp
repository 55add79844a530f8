/*
 * Measures intervals with a clock that is moved by hand, so elapsed times can be checked exactly
 * rather than within a tolerance. The profiling timer's fixed-size history is tested too,
 * including its wrap-around and average.
 */
#include <gtest/gtest.h>

#include "common/profiling_timer.h"
#include "common/timer.h"
#include "kit.h"

namespace {

using namespace std::chrono_literals;

// scoped_ is built from clock_, so clock_ has to be declared first; it is then also destroyed
// last.
class ClockTest : public ::testing::Test {
protected:
    ClockTest() { clock_.advance(1s); }  // a running timer's start is never 0
    kit::ManualClock clock_;
    kit::ScopedClock scoped_{clock_};
};

TEST(Timer, NeverGoesBackwards) {
    int64_t previous = Prism::Timer::current();
    for (int i = 0; i < 1000; i++) {
        int64_t now = Prism::Timer::current();
        // Equal readings are allowed, as two calls may fall on the same tick.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST_F(ClockTest, TimerDeltaTruncatesTowardZero) {
    int64_t now = Prism::Timer::current();
    // Differences are in nanoseconds: 1999 / 1000 gives 1, and -1999 / 1000 gives -1 rather than
    // -2.
    EXPECT_EQ(Prism::Timer::deltaMicroseconds(now - 1999), 1);
    EXPECT_EQ(Prism::Timer::deltaMicroseconds(now + 1999), -1);
    EXPECT_EQ(Prism::Timer::deltaMicroseconds(now - 2000), 2);
    EXPECT_EQ(Prism::Timer::deltaMicroseconds(now), 0);
}

TEST_F(ClockTest, LogMeasuresTheTimeBetweenCalls) {
    Prism::ProfilingTimer t(120);
    // There is no earlier call to measure from, so the first entry is 0.
    t.log();
    EXPECT_EQ(t.values()[0], 0.0);
    clock_.advance(16700us);
    t.log();
    EXPECT_DOUBLE_EQ(t.values()[1], 16.7);
    clock_.advance(1999ns);  // whole microseconds only
    t.log();
    EXPECT_DOUBLE_EQ(t.values()[2], 0.001);
    EXPECT_EQ(t.index(), 3u);
}

TEST_F(ClockTest, AccumulatesStartStopPairs) {
    Prism::ProfilingTimer t(4);
    t.start();
    clock_.advance(2ms);
    // Reading the time also adds the open interval to the sum, giving 2 ms here and 2 + 3 = 5 ms
    // below.
    EXPECT_DOUBLE_EQ(t.elapsedMilliseconds(), 2.0);
    clock_.advance(5ms);  // not running: not counted
    t.start();
    clock_.advance(3ms);
    EXPECT_DOUBLE_EQ(t.elapsedMilliseconds(), 5.0);
    t.logAccumulated();
    t.logAccumulated();  // the sum stays until cleared
    t.clearAccumulated();
    t.logAccumulated();
    t.logValue(7.0);
    EXPECT_EQ(t.values()[0], 5.0);
    EXPECT_EQ(t.values()[1], 5.0);
    EXPECT_EQ(t.values()[2], 0.0);
    EXPECT_EQ(t.values()[3], 7.0);
    EXPECT_DOUBLE_EQ(t.average(), 17.0 / 4.0);
    EXPECT_EQ(t.index(), 0u);
}

TEST(ProfilingTimer, HistoryWrapsAndAverageCountsEverySlot) {
    Prism::ProfilingTimer t(120);
    EXPECT_EQ(t.size(), 120u);
    EXPECT_EQ(t.average(), 0.0);
    for (int i = 0; i < 120; i++) t.logValue(1.0);
    EXPECT_EQ(t.index(), 0u);
    t.logValue(121.0);
    EXPECT_EQ(t.values()[0], 121.0);
    EXPECT_EQ(t.index(), 1u);
    Prism::ProfilingTimer half(4);
    half.logValue(4.0);
    half.logValue(4.0);
    // Slots not yet written count as 0: (4 + 4 + 0 + 0) / 4 = 2.
    EXPECT_EQ(half.average(), 2.0);
}

}  // namespace
