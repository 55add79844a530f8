#pragma once
#include <optional>
#include <string>

namespace platform {

// Reads a MORVA_ switch. Every name is read from the environment once, on first use, and
// the answer is kept for the rest of the process.
std::optional<std::string> env_switch(const char* name);
// True when the switch is set to anything other than "", "0".
bool env_flag(const char* name);

} // namespace platform
