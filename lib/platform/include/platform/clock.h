#pragma once
#include <chrono>

namespace platform {

using steady_time = std::chrono::steady_clock::time_point;

// The source of steady time for everything that paces or stamps (timers, retraces,
// watchdogs). Tests install their own to step time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual steady_time now() = 0;
    // Blocks the caller until `when` (returns at once when it has passed).
    virtual void sleep_until(steady_time when) = 0;
};

// The clock in force: the real steady clock unless a test installed another.
Clock& clock();
// Installs `c` (nullptr goes back to the real clock). Not for use while threads read it.
void set_clock(Clock* c);

} // namespace platform
