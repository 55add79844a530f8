// Stand-in for the start sequence and the timers until they land: the game status, the
// game-ended signal, the clock origin and an empty timer thread start.
#include <atomic>
#include <semaphore>

#include "consoleos/timers.h"
#include "recomp/run_state.h"
#include "recomp/runtime.h"

namespace consoleos {
namespace {
const platform::steady_time g_origin = std::chrono::steady_clock::now();
}
platform::steady_time clock_origin() { return g_origin; }
std::chrono::nanoseconds time_since_start() { return platform::clock().now() - g_origin; }
void start_timer_thread(uint8_t*) {}
void stop_timer_thread() {}
}  // namespace consoleos

namespace recomp {
namespace {
std::atomic<int32_t> g_status{0};
std::counting_semaphore<> g_game_ended{0};
}  // namespace
bool is_game_started() { return g_status.load() != 0; }
void start_game(const std::string&, const std::string&) { g_status.store(1); }
void reset_runtime_for_test() {
    reset_exit_flag();
    g_status.store(0);
}
void signal_game_ended() { g_game_ended.release(); }
void wait_game_ended() { g_game_ended.acquire(); }
void reset_game_ended() {
    while (g_game_ended.try_acquire()) {
    }
}
}  // namespace recomp
