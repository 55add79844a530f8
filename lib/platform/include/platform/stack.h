#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Native call stacks: capture and one line of text per return address.
namespace platform {

// Up to `max` return addresses of the calling thread, innermost first (the first lies in the
// innermost frame lies in capture_stack itself, as backtrace gives them). How many.
uint16_t capture_stack(void** addresses, int max);
// One stack line for an address: "<file>(+0x<offset>) [<address>]" or "? [<address>]".
std::string describe_address(void* address);
std::vector<std::string> describe_stack(void* const* addresses, int count);
// The caller's stack: at most `max` lines, the first the caller of stack_text (skip 0).
std::vector<std::string> stack_text(int skip, int max);

}  // namespace platform
