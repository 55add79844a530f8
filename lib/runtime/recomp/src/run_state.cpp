#include "recomp/run_state.h"

#include <atomic>

namespace recomp {
namespace {
std::atomic<bool> g_exit{false};
}

bool exit_requested() { return g_exit.load(std::memory_order_acquire); }
void request_exit() { g_exit.store(true, std::memory_order_release); }
void reset_exit_flag() { g_exit.store(false, std::memory_order_release); }

}  // namespace recomp
