#pragma once
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

// Steady time of the input rules: nanoseconds of the process's steady clock (the injectable
// one, so tests can step it), and "now" in whole milliseconds.
namespace morva::input {

inline int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(platform::clock().now().time_since_epoch()).count();
}
inline int64_t now_ms() { return now_ns() / 1000000; }

}  // namespace morva::input
