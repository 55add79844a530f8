#include "consoleos/run_queue.h"

#include "thread_context.h"

namespace consoleos {
using namespace detail;
using recomp::mem_u16;
using recomp::mem_u32;

namespace {

// Only the console thread holding the processor touches it; the run semaphores order the
// accesses of successive holders.
uint32_t g_run_queue = 0;

inline uint32_t& head_word(uint8_t* rdram, uint32_t head) {
    return head == run_queue ? g_run_queue : mem_u32(rdram, head);
}
inline uint32_t& next_of(uint8_t* rdram, uint32_t thread) { return mem_u32(rdram, thread + os_thread::next); }

// Sleeps on the caller's run semaphore; on waking, the caller must still own its record.
// The thread that ran meanwhile has just written what the caller reads first (its own
// record, the run queue, the queue it waited on): all of it is asked for at once, so that
// the fetches from the other core overlap instead of following one another.
void sleep_and_check(uint8_t* rdram, UltraThreadContext* remembered, uint32_t then) {
    t_self->run.wait();
    __builtin_prefetch(&g_run_queue, 1);
    if (then != 0) __builtin_prefetch(&mem_u32(rdram, then), 1);
    if (ending() || host_context(rdram, t_current_thread) != remembered) lose_thread();
}

}  // namespace

void detail::clear_run_queue() { g_run_queue = 0; }

void insert_by_priority(uint8_t* rdram, uint32_t head, uint32_t thread) {
    const int32_t priority = thread_priority(rdram, thread);
    uint32_t* link = &head_word(rdram, head);
    while (*link != 0 && thread_priority(rdram, *link) > priority) link = &next_of(rdram, *link);
    next_of(rdram, thread) = *link;
    mem_u32(rdram, thread + os_thread::queue) = head;
    *link = thread;
}

uint32_t pop_head(uint8_t* rdram, uint32_t head) {
    uint32_t& h = head_word(rdram, head);
    const uint32_t thread = h;
    h = next_of(rdram, thread);
    mem_u32(rdram, thread + os_thread::queue) = 0;
    return thread;
}

bool remove_thread(uint8_t* rdram, uint32_t head, uint32_t thread) {
    if (head == 0) return false;
    for (uint32_t* link = &head_word(rdram, head); *link != 0; link = &next_of(rdram, *link)) {
        if (*link == thread) {
            *link = next_of(rdram, thread);
            return true;
        }
    }
    return false;
}

bool is_empty(uint8_t* rdram, uint32_t head) { return head_word(rdram, head) == 0; }
uint32_t peek_head(uint8_t* rdram, uint32_t head) { return head_word(rdram, head); }

void schedule_thread(uint8_t* rdram, uint32_t thread) {
    insert_by_priority(rdram, run_queue, thread);
    mem_u16(rdram, thread + os_thread::state) = 1;
}

void wake_next_runnable(uint8_t* rdram) {
    if (ending()) throw thread_terminated();
    if (g_run_queue == 0) fatal_runtime_error("No threads left to run!\n");
    const uint32_t next = pop_head(rdram, run_queue);
    if (UltraThreadContext* c = host_context(rdram, next)) c->run.signal();
}

void yield_to_next(uint8_t* rdram, uint32_t then) {
    UltraThreadContext* remembered = host_context(rdram, t_current_thread);
    wake_next_runnable(rdram);
    sleep_and_check(rdram, remembered, then);
}

void switch_to(uint8_t* rdram, uint32_t thread) {
    if (ending()) throw thread_terminated();
    UltraThreadContext* remembered = host_context(rdram, t_current_thread);
    if (UltraThreadContext* c = host_context(rdram, thread)) c->run.signal();
    sleep_and_check(rdram, remembered, 0);
}

void check_preemption(uint8_t* rdram) {
    const uint32_t current = t_current_thread;
    // The "Game Start Thread" holds no thread record: there is nothing to hand over from.
    if (current == 0 || g_run_queue == 0) return;
    if (thread_priority(rdram, g_run_queue) <= thread_priority(rdram, current)) return;
    const uint32_t next = pop_head(rdram, run_queue);
    schedule_thread(rdram, current);
    switch_to(rdram, next);
}

}  // namespace consoleos
