#pragma once
#include <cstdint>

namespace Prism {

// Steady time for short intervals (frame pacing, streaming budgets): time points are
// nanoseconds of the steady clock, differences are read in whole microseconds.
struct Timer {
    // The current time point. Never goes backwards.
    static int64_t current();
    // (now - t) in microseconds, truncated toward zero.
    static int64_t deltaMicroseconds(int64_t t);
};

}  // namespace Prism
