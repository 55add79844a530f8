// Threads the program starts name themselves, and with that get an alternate signal stack:
// a stack overflow on such a thread still reaches a handler that runs on that stack.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "kit.h"
#include "stack_overflow.h"
#include "platform/threads.h"

namespace {

void on_fault(int) {
    static const char text[] = "caught\n";
    (void)!write(1, text, sizeof text - 1);
    _exit(7);
}

// In a child: a SIGSEGV handler on the alternate stack, then a thread that overflows its own
// stack, named (and so prepared) first or not.
kit::ChildResult overflow_on_a_thread(bool named) {
    return kit::run_forked([named] {
        struct sigaction sa{};
        sa.sa_handler = on_fault;
        sa.sa_flags = SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGSEGV, &sa, nullptr);
        std::thread([named] {
            if (named) platform::set_thread_name("Overflowing");
            kit::overflow_stack();
        }).join();
    });
}

TEST(ThreadSignalStackTest, ANamedThreadsOverflowReachesTheHandler) {
    const kit::ChildResult r = overflow_on_a_thread(true);
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(r.out, "caught\n");
    // Without its own signal stack the handler has nowhere to run: the signal ends the process.
    const kit::ChildResult bare = overflow_on_a_thread(false);
    EXPECT_EQ(bare.exit_code, -1);
    EXPECT_EQ(bare.signal, SIGSEGV);
}

TEST(ThreadSignalStackTest, EachThreadGetsItsOwnOnceAndGivesItBack) {
    std::thread([] {
        EXPECT_FALSE(platform::has_alternate_signal_stack());
        platform::set_thread_name("First");
        stack_t first{};
        sigaltstack(nullptr, &first);
        EXPECT_FALSE(first.ss_flags & SS_DISABLE);
        EXPECT_GE(first.ss_size, platform::signal_stack_size);
        platform::set_thread_name("Renamed");  // a second naming keeps the same stack
        stack_t again{};
        sigaltstack(nullptr, &again);
        EXPECT_EQ(again.ss_sp, first.ss_sp);
        std::thread([&] {
            platform::use_alternate_signal_stack();
            stack_t other{};
            sigaltstack(nullptr, &other);
            EXPECT_NE(other.ss_sp, first.ss_sp);
        }).join();
    }).join();
}

}  // namespace
