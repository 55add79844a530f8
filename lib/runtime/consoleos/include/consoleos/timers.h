#pragma once
#include <chrono>
#include <cstdint>

#include "platform/clock.h"
#include "recomp/context.h"

// The console's 46.875 MHz count from the host's steady clock (platform::clock()), and its
// one-shot and periodic timers, kept in order and posted by the "Timer Thread".
namespace consoleos {

// OSTimer, the console's timer record (console offsets). The two 64-bit fields are kept in
// host layout.
namespace os_timer {
inline constexpr uint32_t interval = 0x08;   // counts; 0 = one-shot
inline constexpr uint32_t timestamp = 0x10;  // expiry, counts since the clock origin
inline constexpr uint32_t queue = 0x18;      // console address of the queue to post to
inline constexpr uint32_t message = 0x1C;
}  // namespace os_timer

// Counts per microsecond: 46.875.
inline constexpr uint64_t ns_to_count(uint64_t ns) { return ((ns / 1000) * 46875) / 1000; }
inline constexpr uint64_t count_to_ns(uint64_t count) { return ((count * 1000) / 46875) * 1000; }

// The steady clock's reading taken once at process start; every time is measured from it.
platform::steady_time clock_origin();
std::chrono::nanoseconds time_since_start();
uint64_t count_since_start();

// Starts the "Timer Thread" (once per run, on the "Game Start Thread").
void start_timer_thread(uint8_t* rdram);
// Ends the timer thread, forgetting every active timer, and waits for it. The shutdown calls
// this once no console thread is left, before rdram is released.
void stop_timer_thread();

}  // namespace consoleos

namespace game {
GAME_FUNC(osGetCount_recomp);           // v0 = low 32 bits of the count (zero-extended)
GAME_FUNC(osGetTime_recomp);            // v0 = high word, v1 = low word of the count
GAME_FUNC(osSetTimer_recomp);           // timer, countdown (a2:a3), interval (sp+16), queue, message
GAME_FUNC(osVirtualToPhysical_recomp);  // a0 -> v0
}  // namespace game
