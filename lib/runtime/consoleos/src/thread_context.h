#pragma once
// The host side of console threads, private to the thread layer.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

// The semaphore needs the queue header's macros first.
#include <concurrentqueue/blockingconcurrentqueue.h>

#include "consoleos/mesgqueue.h"
#include "consoleos/threads.h"
#include "recomp/memory.h"

namespace consoleos::detail {

// A spin-then-block semaphore: up to 10,000 tries without blocking, then the system's.
using Semaphore = moodycamel::LightweightSemaphore;
inline constexpr int semaphore_spins = 10000;

// The processor passes from one console thread to the next through the next one's hand-over
// semaphore. The common case is a receiver still spinning in its wait: it sees the count at
// its next look, and neither side enters the system. The spin pauses between looks, which
// spares the core beside it and leaves the loop without a pipeline flush when the count
// changes; after the spin the thread sleeps on the system's semaphore. No allocation and no
// lock on either path.
class HandOver {
public:
    void signal() {
        if (count_.fetch_add(1, std::memory_order_release) < 0) sleeper_.signal();
    }
    void wait() {
        for (int i = 0; i < spins; i++) {
            int32_t c = count_.load(std::memory_order_relaxed);
            if (c > 0 && count_.compare_exchange_weak(c, c - 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
            pause();
        }
        if (count_.fetch_sub(1, std::memory_order_acquire) > 0) return;
        while (!sleeper_.wait()) {
        }
    }

private:
    static constexpr int spins = 1000;  // about 20 microseconds
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    alignas(64) std::atomic<int32_t> count_{0};  // below zero: the number of sleepers
    moodycamel::details::Semaphore sleeper_;
};

struct UltraThreadContext {
    std::thread host;
    HandOver run;                           // the processor: the thread sleeps here otherwise
    Semaphore started{0, semaphore_spins};  // signalled once when the host thread is ready
};

// Per host thread.
extern thread_local uint32_t t_current_thread;
extern thread_local bool t_is_game_thread;
extern thread_local UltraThreadContext* t_self;
// Set when this thread woke to find its context taken: it no longer holds the processor.
extern thread_local bool t_lost;

// end_console_threads is in progress: every hand-over ends the thread instead.
extern std::atomic<bool> g_ending;
inline bool ending() { return g_ending.load(std::memory_order_acquire); }

// The host context pointer stored in an OSThread (two words, host layout).
inline UltraThreadContext* host_context(uint8_t* rdram, uint32_t thread) {
    UltraThreadContext* c;
    std::memcpy(&c, &recomp::mem_u32(rdram, thread + os_thread::context), sizeof c);
    return c;
}
inline void set_host_context(uint8_t* rdram, uint32_t thread, UltraThreadContext* c) {
    std::memcpy(&recomp::mem_u32(rdram, thread + os_thread::context), &c, sizeof c);
}
inline int32_t thread_priority(uint8_t* rdram, uint32_t thread) {
    return recomp::mem_s32(rdram, thread + os_thread::priority);
}

// Ends the calling console thread, which woke to find it no longer owns its record.
[[noreturn]] void lose_thread();
// A runtime error nothing catches: the text on standard error and exit code 1.
[[noreturn]] void fatal_runtime_error(const char* text);

void clear_run_queue();

// Thread cleaner queue.
void push_to_cleaner(UltraThreadContext* c);
void reap(UltraThreadContext* c);
void reap_waiting();

// Host messages: a message without retry flag from a queue call on a host thread.
void enqueue_host_message(const QueuedMessage& m);
// Delivers one host message to its queue; false when the queue was full (or no queue).
bool deliver_message(uint8_t* rdram, const QueuedMessage& m);

}  // namespace consoleos::detail
