// Stand-in for the start sequence and the timers until they land: the game status, the
// game-ended signal, the clock origin and an empty timer thread start.
#include <atomic>
#include <semaphore>

#include "consoleos/timers.h"
#include "recomp/runtime.h"

namespace consoleos {
namespace {
const platform::steady_time g_origin = std::chrono::steady_clock::now();
}
platform::steady_time clock_origin() { return g_origin; }
std::chrono::nanoseconds time_since_start() { return platform::clock().now() - g_origin; }
void start_timer_thread(uint8_t*) {}
}  // namespace consoleos

namespace recomp {
namespace {
std::atomic<int32_t> g_status{0};
std::counting_semaphore<> g_game_ended{0};
}  // namespace
bool is_game_started() { return g_status.load() != 0; }
void set_game_status(GameStatus status) { g_status.store(static_cast<int32_t>(status)); }
void signal_game_ended() { g_game_ended.release(); }
void wait_for_game_ended() { g_game_ended.acquire(); }
}  // namespace recomp
