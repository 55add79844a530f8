/*
 * Waits for a point in time by sleeping in 100-microsecond steps and spinning through the rest.
 * Each measured sleep feeds the calling thread's running mean and variance, and the resulting
 * estimate decides whether another sleep still fits. The statistics outlive the call, so later
 * waits on the same thread start from what earlier ones measured.
 */
#include "common/precise_sleep.h"

#include <chrono>
#include <cmath>

#include "platform/clock.h"

namespace Prism {
namespace {

int64_t nowNs(platform::Clock& clock) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch()).count();
}

}  // namespace

PreciseSleepStatistics& preciseSleepStatistics() {
    thread_local PreciseSleepStatistics statistics;
    return statistics;
}

void preciseSleepUntil(int64_t target) {
    platform::Clock& clock = platform::clock();
    PreciseSleepStatistics& st = preciseSleepStatistics();
    int64_t remaining = target - nowNs(clock);
    if (remaining < 0) return;

    double seconds = static_cast<double>(remaining) / 1e9;
    int64_t start = nowNs(clock);
    while (seconds > st.estimate) {
        clock.sleep_until(clock.now() + std::chrono::microseconds(100));
        int64_t now = nowNs(clock);
        double slept = static_cast<double>(now - start) / 1e9;
        start = now;
        // Sleeps of 2 ms or more are outliers (a busy machine): they count against the
        // remaining time but would spoil the estimate.
        if (slept < 0.002) {
            uint64_t c = st.count;
            st.count = c + 1;
            double oldMean = st.mean;
            st.mean += (slept - oldMean) / static_cast<double>(c + 1);
            st.m2 += (slept - st.mean) * (slept - oldMean);
            // Mean plus two standard deviations. The count starts at 1, so the divisor is not
            // zero. A first sleep of 160 microseconds moves the mean to 130 and the estimate to
            // about 215.
            st.estimate = st.mean + 2.0 * std::sqrt(st.m2 / static_cast<double>(c));
        }
        seconds -= slept;
    }
    // Reads the clock afresh, so rounding gathered in `seconds` does not shift the return time.
    while (nowNs(clock) < target) {
    }
}

}  // namespace Prism
