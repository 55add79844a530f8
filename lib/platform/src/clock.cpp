/*
 * Keeps the clock in force in one atomic pointer that is never null, so clock() dereferences it
 * unchecked; an installed clock is borrowed and must outlive its use.
 */
#include "platform/clock.h"

#include <atomic>
#include <thread>

namespace platform {
namespace {
class SteadyClock final : public Clock {
public:
    steady_time now() override { return std::chrono::steady_clock::now(); }
    void sleep_until(steady_time when) override { std::this_thread::sleep_until(when); }
};
SteadyClock g_steady;
std::atomic<Clock*> g_clock{&g_steady};
}

Clock& clock() { return *g_clock.load(std::memory_order_acquire); }
void set_clock(Clock* c) { g_clock.store(c ? c : &g_steady, std::memory_order_release); }

} // namespace platform
