#pragma once
#include <cstdint>

// The priority-ordered lists of console threads, linked through the OSThread records
// themselves: the run queue (a native head word) and the wait lists of message queues
// (head words in rdram). Touched only by the console thread that holds the processor.
namespace consoleos {

// The head address that names the run queue in every list operation.
inline constexpr uint32_t run_queue = 0xFFFFFFFFu;

// Links `thread` in front of the first entry whose priority is not above its own (so ahead
// of equal priorities) and records `head` as its queue.
void insert_by_priority(uint8_t* rdram, uint32_t head, uint32_t thread);
// Takes the first thread off a non-empty list; its queue field becomes 0.
uint32_t pop_head(uint8_t* rdram, uint32_t head);
// Takes `thread` out of the list wherever it stands; false when absent or head is 0.
bool remove_thread(uint8_t* rdram, uint32_t head, uint32_t thread);
bool is_empty(uint8_t* rdram, uint32_t head);
uint32_t peek_head(uint8_t* rdram, uint32_t head);

// Hand-over, on console threads only.
// Puts `thread` into the run queue and marks it started.
void schedule_thread(uint8_t* rdram, uint32_t thread);
// Wakes the first runnable thread; fatal when there is none.
void wake_next_runnable(uint8_t* rdram);
// Wakes the next thread and sleeps until someone runs the caller again. The caller is not
// put back into the run queue. `then`, when not 0, is the console address the caller reads
// first on waking (the message queue it waits on).
void yield_to_next(uint8_t* rdram, uint32_t then = 0);
// Wakes `thread` and sleeps until someone runs the caller again.
void switch_to(uint8_t* rdram, uint32_t thread);
// Hands over to the run queue's first thread when its priority is strictly above the
// caller's (the caller goes back into the run queue).
void check_preemption(uint8_t* rdram);

}  // namespace consoleos
