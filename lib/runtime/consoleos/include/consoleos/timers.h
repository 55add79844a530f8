#pragma once
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

// Stand-in until the clock and timers land: the clock origin and the timer thread's start.
namespace consoleos {

// The steady clock's reading taken once at process start; every time is measured from it.
platform::steady_time clock_origin();
std::chrono::nanoseconds time_since_start();

// Starts the "Timer Thread" (once per run, on the "Game Start Thread").
void start_timer_thread(uint8_t* rdram);
// Ends the timer thread and waits for it.
void stop_timer_thread();

}  // namespace consoleos
