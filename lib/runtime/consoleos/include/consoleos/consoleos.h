#pragma once
// The console operating-system layer. Which header holds what:
//   threads.h     console threads: OSThread layout, the thread calls, the idle loop,
//                 thread_terminated, per-thread hooks, the thread cleaner, ending all threads
//   run_queue.h   the priority-ordered lists (run queue, wait lists) and the hand-over
//   mesgqueue.h   message queues, the host-message queue and the retry set
//   events.h      the operating-system event table and its mutex; the runtime's
//                 pre-initialisation and the join of the event threads
//   timers.h      the count from the steady clock, the time calls and the timer thread
// Sources: threads.cpp (creation, body, thread calls, idle loop), run_queue.cpp (lists and
// hand-over), thread_cleaner.cpp, mesgqueue.cpp (queue calls), host_messages.cpp,
// events.cpp, timers.cpp, events_standin.cpp (pre-initialisation while the graphics, task
// and video-interface threads are not built); thread_context.h is the private host side of one console thread.
#include "consoleos/threads.h"
#include "consoleos/run_queue.h"
#include "consoleos/mesgqueue.h"
#include "consoleos/events.h"
#include "consoleos/timers.h"
