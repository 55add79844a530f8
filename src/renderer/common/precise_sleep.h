#pragma once
#include <cstdint>

namespace Prism {

// Running statistics of how long a 100-microsecond thread sleep really takes on this
// thread (seconds), from which the sleep decides when to stop sleeping and spin.
struct PreciseSleepStatistics {
    double estimate = 0.0001;
    double mean = 0.0001;
    double m2 = 0.0;
    uint64_t count = 1;
};

// This thread's statistics (each thread keeps its own).
PreciseSleepStatistics& preciseSleepStatistics();

// Returns at, or just after, `target` (steady-clock nanoseconds, as Timer::current gives):
// short thread sleeps while the remaining time is above the estimate of one sleep, then a
// spin on the clock. A target in the past returns at once.
void preciseSleepUntil(int64_t target);

}  // namespace Prism
