/*
 * Joins and frees the host side of ended console threads on a separate thread, since a thread
 * cannot join itself. Contexts arrive through a blocking queue until exit is requested;
 * join_thread_cleaner then waits for the loop to end and reaps what is left.
 */
#include <thread>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "platform/threads.h"
#include "recomp/run_state.h"
#include "thread_context.h"

namespace consoleos {
using namespace detail;

namespace {

// Created once and never destroyed: console threads may still hand themselves over while
// the process ends.
moodycamel::BlockingConcurrentQueue<UltraThreadContext*>& ended_threads() {
    static auto* queue = new moodycamel::BlockingConcurrentQueue<UltraThreadContext*>();
    return *queue;
}

std::thread g_cleaner;

}  // namespace

void detail::push_to_cleaner(UltraThreadContext* c) { ended_threads().enqueue(c); }

// Takes ownership of c. The thread may already be joined, as end_console_threads does before it
// calls this.
void detail::reap(UltraThreadContext* c) {
    if (c->host.joinable()) c->host.join();
    delete c;
}

void detail::reap_waiting() {
    UltraThreadContext* c = nullptr;
    while (ended_threads().try_dequeue(c)) reap(c);
}

void start_thread_cleaner() {
    g_cleaner = std::thread([] {
        platform::set_thread_name("Thread Cleaner");
        while (!recomp::exit_requested()) {
            UltraThreadContext* c = nullptr;
            // The 10 ms limit lets the loop notice an exit request even when no thread ends.
            if (ended_threads().wait_dequeue_timed(c, std::chrono::milliseconds(10))) reap(c);
        }
    });
}

void join_thread_cleaner() {
    if (g_cleaner.joinable()) g_cleaner.join();
    reap_waiting();
}

}  // namespace consoleos
