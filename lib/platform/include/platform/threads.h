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

// Size of the alternate signal stack each thread gets (the system's minimum when larger).
inline constexpr std::size_t signal_stack_size = 128 * 1024;
// Gives the calling thread an alternate signal stack of its own, once (a thread that already
// has one keeps it), given back when the thread ends: a fault on the thread, a stack overflow
// included, then still reaches the crash handler.
void use_alternate_signal_stack();
// Whether the calling thread has an alternate signal stack in place.
bool has_alternate_signal_stack();

} // namespace platform
