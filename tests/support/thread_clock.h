#pragma once
// The processor time the calling thread has used: what a test reads around a wait to tell a
// thread that sleeps from one that spins.
#include <time.h>

#include <chrono>

namespace kit {

inline std::chrono::nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace kit
