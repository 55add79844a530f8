#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Longest thread name the platform keeps (Linux: 15 bytes plus the terminator).
inline constexpr std::size_t max_thread_name = 15;

// Names the calling host thread. Longer names are shortened here, in one place, on a
// UTF-8 character boundary; nothing may depend on the stored name. Every thread the program
// starts names itself first thing, which also gives it its alternate signal stack (below).
void set_thread_name(std::string_view name);
// The calling thread's name as the platform stored it.
std::string thread_name();
// The shortened form set_thread_name stores for `name`.
std::string shorten_thread_name(std::string_view name);

// Scheduling priorities, lowest first. Idle runs only when nothing else wants the processor
// (SCHED_IDLE); the others set the calling thread's own nice value to the process's plus
// Lowest 10, BelowNormal 5, Normal 0, AboveNormal -5, Highest -10. Any other value means
// Normal.
enum class ThreadPriority : int { Idle = 0, Lowest = 1, BelowNormal = 2, Normal = 3, AboveNormal = 4, Highest = 5 };
// Sets the calling thread's priority. What the system refuses (raising the priority without
// the privilege to, or lowering the nice value again) is ignored: the thread keeps running
// with the priority it had.
void set_thread_priority(ThreadPriority priority);

// Size of the alternate signal stack each thread gets (the system's minimum when larger).
inline constexpr std::size_t signal_stack_size = 128 * 1024;
// Gives the calling thread an alternate signal stack of its own, once (a thread that already
// has one keeps it), given back when the thread ends: a fault on the thread, a stack overflow
// included, then still reaches the crash handler.
void use_alternate_signal_stack();
// Whether the calling thread has an alternate signal stack in place.
bool has_alternate_signal_stack();

} // namespace platform
