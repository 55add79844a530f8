/*
 * Sums time spans in milliseconds and stores results in a fixed-size ring. start and
 * elapsedMilliseconds bracket a span and add it to the sum; logAccumulated stores that sum, which
 * clearAccumulated must then reset, while log stores, clears and restarts in one step. Every
 * stored value goes through push, which overwrites the oldest slot once the ring is full.
 */
#include "common/profiling_timer.h"

#include "common/timer.h"

namespace Prism {

ProfilingTimer::ProfilingTimer(uint32_t size) : history_(size, 0.0) {}

void ProfilingTimer::start() { startTime_ = Timer::current(); }

double ProfilingTimer::elapsedSinceStart() const {
    // Whole microseconds first, as every reader of these numbers expects.
    int64_t micros = (Timer::current() - startTime_) / 1000;
    // 1234567 ns became 1234 whole microseconds above, so the result is 1.234.
    return static_cast<double>(micros) / 1000.0;
}

double ProfilingTimer::elapsedMilliseconds() {
    accumulated_ += elapsedSinceStart();
    startTime_ = 0;
    return accumulated_;
}

void ProfilingTimer::clearAccumulated() { accumulated_ = 0.0; }

void ProfilingTimer::logAccumulated() { push(accumulated_); }

void ProfilingTimer::logValue(double milliseconds) { push(milliseconds); }

void ProfilingTimer::log() {
    // Also the state after elapsedMilliseconds, so a sum left from it is dropped here.
    if (startTime_ == 0) {
        accumulated_ = 0.0;
        start();
    }
    push(accumulated_ + elapsedSinceStart());
    accumulated_ = 0.0;
    start();
}

double ProfilingTimer::average() const {
    if (history_.empty()) return 0.0;
    double sum = 0.0;
    for (double v : history_) sum += v;
    return sum / static_cast<double>(history_.size());
}

void ProfilingTimer::push(double value) {
    if (history_.empty()) return;
    history_[index_] = value;
    index_ = index_ + 1;
    if (index_ >= history_.size()) index_ %= static_cast<uint32_t>(history_.size());
}

}  // namespace Prism
