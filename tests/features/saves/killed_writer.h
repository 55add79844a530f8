#pragma once
// A writer killed at a chosen moment, for the kill tests: it runs in a forked child with its
// output silenced and is killed either at the n-th call of the writers' step probe (just
// before or just after a step) or by the parent after a random wait. The parent learns how
// many writes the child finished through a counter in shared memory.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

#include "platform/files.h"

namespace killtest {

// Writes the child finished, counted in memory the parent sees.
inline std::atomic<uint32_t>& finished() {
    static auto* shared = static_cast<std::atomic<uint32_t>*>(
        ::mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    return *shared;
}

inline int g_probe_calls = 0;
inline int g_kill_at = -1;
inline int kill_at_chosen_call(platform::WriteStep, bool) {
    if (g_probe_calls++ == g_kill_at) ::raise(SIGKILL);
    return 0;
}

// Runs `writes` (which never returns) in a child; kills it at probe call `kill_at`, or, when
// that is negative, after a random wait of up to `max_wait_us`. Answers the wait status.
inline int run_killed_writer(const std::function<void()>& writes, int kill_at, std::mt19937& rng, int max_wait_us) {
    finished().store(0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::alarm(60);
        if (kill_at >= 0) {
            g_kill_at = kill_at;
            platform::set_write_step_probe(kill_at_chosen_call);
        }
        writes();
        ::_exit(0);
    }
    if (kill_at < 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, max_wait_us)(rng)));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace killtest
