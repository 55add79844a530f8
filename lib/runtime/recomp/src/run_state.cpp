#include "recomp/run_state.h"

#include <atomic>

// The semaphore needs the queue header's macros first.
#include <concurrentqueue/blockingconcurrentqueue.h>

namespace recomp {
namespace {
std::atomic<bool> g_exit{false};
// Never destroyed: the graphics thread may still wait on it while the process ends.
moodycamel::LightweightSemaphore& game_ended() {
    static auto* s = new moodycamel::LightweightSemaphore(0, 10000);
    return *s;
}
}  // namespace

bool exit_requested() { return g_exit.load(std::memory_order_acquire); }
void request_exit() { g_exit.store(true, std::memory_order_release); }
void reset_exit_flag() { g_exit.store(false, std::memory_order_release); }

void signal_game_ended() { game_ended().signal(); }
void wait_game_ended() { game_ended().wait(); }
void reset_game_ended() {
    while (game_ended().tryWait()) {
    }
}

}  // namespace recomp
