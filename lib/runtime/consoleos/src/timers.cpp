#include "consoleos/timers.h"

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "consoleos/mesgqueue.h"
#include "consoleos/threads.h"
#include "recomp/memory.h"

namespace consoleos {
namespace {

const platform::steady_time g_origin = std::chrono::steady_clock::now();

// What the timer thread keeps of a set timer: a copy taken when it was set, so that setting
// a timer again while it is active replaces its entry instead of reordering the set under it.
struct TimerEntry {
    uint64_t timestamp;
    uint64_t interval;
    uint32_t queue;
    uint32_t message;
};

struct TimerAction {
    enum class Kind { add, remove, stop } kind;
    uint32_t timer;
    TimerEntry entry;
};

// Created once and never destroyed: a console thread may set a timer while the process ends.
moodycamel::BlockingConcurrentQueue<TimerAction>& actions() {
    static auto* queue = new moodycamel::BlockingConcurrentQueue<TimerAction>();
    return *queue;
}

std::thread g_timer_thread;

constexpr uint64_t max_catch_up = ns_to_count(100'000'000);  // 100 ms

uint64_t* field64(uint8_t* rdram, uint32_t address) {
    return reinterpret_cast<uint64_t*>(rdram + recomp::rdram_offset(address));
}

// The 64-bit fields in host layout. The timer thread rewrites a periodic timer's timestamp
// while console threads run, so both sides store it atomically when the record is aligned.
void store_u64(uint8_t* rdram, uint32_t address, uint64_t value) {
    uint64_t* p = field64(rdram, address);
    if ((reinterpret_cast<uintptr_t>(p) & 7u) == 0)
        std::atomic_ref<uint64_t>(*p).store(value, std::memory_order_relaxed);
    else
        std::memcpy(p, &value, sizeof value);
}

class TimerThread {
public:
    explicit TimerThread(uint8_t* rdram) : rdram_(rdram) {}

    void run() {
        set_host_thread_name("Timer Thread");
        set_host_thread_priority(3);
        TimerAction action;
        for (;;) {
            while (actions().try_dequeue(action))
                if (!apply(action)) return;
            while (order_.empty()) {
                actions().wait_dequeue(action);
                if (!apply(action)) return;
            }
            const auto [timestamp, timer] = *order_.begin();
            const auto expiry = g_origin + std::chrono::nanoseconds(count_to_ns(timestamp));
            const auto wait = expiry - platform::clock().now();
            if (wait >= wait.zero()) {
                const auto us = std::chrono::duration_cast<std::chrono::microseconds>(wait).count();
                if (actions().wait_dequeue_timed(action, us)) {
                    if (!apply(action)) return;
                    continue;
                }
            }
            fire(timer);
        }
    }

private:
    // False on the stop action.
    bool apply(const TimerAction& a) {
        switch (a.kind) {
            case TimerAction::Kind::stop: return false;
            case TimerAction::Kind::remove: erase(a.timer); return true;
            case TimerAction::Kind::add:
                erase(a.timer);
                active_[a.timer] = a.entry;
                order_.emplace(a.entry.timestamp, a.timer);
                return true;
        }
        return true;
    }

    void erase(uint32_t timer) {
        auto it = active_.find(timer);
        if (it == active_.end()) return;
        order_.erase({it->second.timestamp, timer});
        active_.erase(it);
    }

    void fire(uint32_t timer) {
        TimerEntry e = active_.at(timer);
        erase(timer);
        post_host_message(e.queue, e.message, false, MessageSource::timer);
        if (e.interval == 0) return;
        // The next expiry follows the previous one, so the host's wake-up latency does not
        // add up and a periodic timer keeps its rate (expiries missed during a short stall
        // are caught up); a timer more than 100 ms behind (a suspended host) starts again
        // from now instead of firing a long burst.
        const uint64_t now = count_since_start();
        e.timestamp += e.interval;
        if (e.timestamp + max_catch_up < now) e.timestamp = now + e.interval;
        store_u64(rdram_, timer + os_timer::timestamp, e.timestamp);
        active_[timer] = e;
        order_.emplace(e.timestamp, timer);
    }

    uint8_t* rdram_;
    std::set<std::pair<uint64_t, uint32_t>> order_;  // by timestamp, then console address
    std::unordered_map<uint32_t, TimerEntry> active_;
};

}  // namespace

platform::steady_time clock_origin() { return g_origin; }

std::chrono::nanoseconds time_since_start() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(platform::clock().now() - g_origin);
}

uint64_t count_since_start() {
    const auto ns = time_since_start().count();
    return ns < 0 ? 0 : ns_to_count(static_cast<uint64_t>(ns));
}

void start_timer_thread(uint8_t* rdram) {
    stop_timer_thread();  // one timer thread at a time
    TimerAction stale;
    while (actions().try_dequeue(stale)) {
    }
    g_timer_thread = std::thread([rdram] { TimerThread(rdram).run(); });
}

void stop_timer_thread() {
    if (!g_timer_thread.joinable()) return;
    actions().enqueue({TimerAction::Kind::stop, 0, {}});
    g_timer_thread.join();
}

}  // namespace consoleos

namespace game {
using namespace consoleos;

GAME_FUNC(osGetCount_recomp) { ctx->gpr[reg::v0] = static_cast<uint32_t>(count_since_start()); }

GAME_FUNC(osGetTime_recomp) {
    const uint64_t count = count_since_start();
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(count >> 32));
    recomp::set_gpr32(ctx, reg::v1, static_cast<uint32_t>(count));
}

GAME_FUNC(osSetTimer_recomp) {
    const uint32_t timer = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    const uint64_t countdown = (static_cast<uint64_t>(static_cast<uint32_t>(ctx->gpr[reg::a2])) << 32) |
                               static_cast<uint32_t>(ctx->gpr[reg::a3]);
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    const uint64_t interval = recomp::load_u64(rdram, sp + 16);
    const uint32_t queue = recomp::mem_u32(rdram, sp + 24);
    const uint32_t message = recomp::mem_u32(rdram, sp + 28);

    const uint64_t now = count_since_start();
    const uint64_t timestamp = now + (countdown != 0 ? countdown : interval);
    store_u64(rdram, timer + os_timer::interval, interval);
    store_u64(rdram, timer + os_timer::timestamp, timestamp);
    recomp::mem_u32(rdram, timer + os_timer::queue) = queue;
    recomp::mem_u32(rdram, timer + os_timer::message) = message;
    actions().enqueue({TimerAction::Kind::add, timer, {timestamp, interval, queue, message}});
    recomp::set_gpr32(ctx, reg::v0, 0);
}

GAME_FUNC(osVirtualToPhysical_recomp) {
    uint32_t address = static_cast<uint32_t>(ctx->gpr[reg::a0]);
    if (address >= 0x80000000u && address < 0xC0000000u) address &= 0x1FFFFFFFu;
    ctx->gpr[reg::v0] = address;
}

}  // namespace game
