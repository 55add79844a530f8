#pragma once
#include <string>
#include <string_view>

namespace platform {

// Longest thread name the platform keeps (Linux: 15 bytes plus the terminator).
inline constexpr std::size_t max_thread_name = 15;

// Names the calling host thread. Longer names are shortened here, in one place, on a
// UTF-8 character boundary; nothing may depend on the stored name.
void set_thread_name(std::string_view name);
// The calling thread's name as the platform stored it.
std::string thread_name();
// The shortened form set_thread_name stores for `name`.
std::string shorten_thread_name(std::string_view name);

} // namespace platform
