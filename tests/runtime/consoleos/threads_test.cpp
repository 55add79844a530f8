/*
 * Runs small console programs and checks which thread gets the processor after each start, stop,
 * priority change, destroy or message. Their main thread has priority 10, and an idle thread,
 * idle_, waits below it on the run queue. Threads append to log_ as they run, so the log read
 * after run returns is the order of the hand-overs. The last test forks child processes instead,
 * because the errors it provokes end the process.
 */
#include <chrono>
#include <map>
#include <thread>

#include "game_fixture.h"
#include "platform/threads.h"
#include "recomp/run_state.h"

namespace {

using consoleos_test::GameTest;
using consoleos_test::Log;
namespace t = consoleos::os_thread;

using ThreadsTest = GameTest;

// The priority given to thread x, and the log expected when a main thread of priority 10 starts
// it.
struct StartCase {
    int32_t priority;
    Log order;
};

TEST_F(ThreadsTest, StartingHandsOverOnlyToAStrictlyHigherPriority) {
    const StartCase cases[] = {
        {9, {"main", "x"}},
        {10, {"main", "x"}},  // equal priority never preempts
        {11, {"x", "main"}},
    };
    for (const StartCase& c : cases) {
        // The three runs share one fixture, so the entries of the previous case must go first.
        log_.clear();
        run([&](uint8_t*, recomp_context*) {
            start(logger(3, c.priority, "x"));
            log("main");
        });
        EXPECT_EQ(log_, c.order) << "priority " << c.priority;
    }
}

TEST_F(ThreadsTest, EqualPrioritiesMadeRunnableInTurnRunInReverseOrder) {
    run([&](uint8_t*, recomp_context*) {
        const uint32_t a = logger(3, 5, "a");
        const uint32_t b = logger(4, 5, "b");
        // Both rank below main, so starting them only queues them and they run once main has
        // ended. A newcomer is queued ahead of its equals, which puts b before a.
        start(a);
        start(b);
        log("main");
    });
    EXPECT_EQ(log_, (Log{"main", "b", "a"}));
}

TEST_F(ThreadsTest, CreationFillsTheRecordAndTheEntryStartsFresh) {
    // Static because the hook is a plain function and cannot capture locals. The map is keyed by
    // thread so that another thread's start does not overwrite the value for x.
    static std::map<uint32_t, uint64_t> hook_sp;  // by thread
    static uint64_t hook_s0;
    struct Hook {
        static void fn(uint8_t*, recomp_context* ctx) {
            hook_sp[consoleos::current_thread()] = ctx->gpr[reg::sp];
            // OR-ing the values keeps a nonzero s0 from any thread visible until the check after
            // the run.
            hook_s0 |= ctx->gpr[reg::s0];
            ctx->gpr[reg::s1] = 0x5151;  // the entry runs with what the hook left
        }
    };
    consoleos::set_thread_start_hook(Hook::fn);
    uint32_t x = 0;
    std::string name;
    uint64_t entry_s1 = 0;
    bool odd_float_in_f0 = false;
    run([&](uint8_t* rdram, recomp_context*) {
        x = thread(4, 12, [&](uint8_t*, recomp_context* ctx) {
            name = platform::thread_name();
            entry_s1 = ctx->gpr[reg::s1];
            odd_float_in_f0 = ctx->odd_float == &ctx->fpr[0].u32.hi && ctx->status == 0;
        });
        // x is created but not started here. Its state is 0 and it is on no queue, yet its context
        // is already set.
        EXPECT_EQ(kit::rs32(x + t::priority), 12);
        EXPECT_EQ(kit::r32(x + t::id), 4u);
        EXPECT_EQ(kit::r16(x + t::state), 0u);
        EXPECT_EQ(kit::r32(x + t::next), 0u);
        EXPECT_EQ(kit::r32(x + t::queue), 0u);
        EXPECT_NE(kit::r64(x + t::context), 0u);
        // x has priority 12, so its hook and entry run before start returns to main.
        start(x);
    });
    EXPECT_EQ(name, "Game Thread 4");
    // sp is the stack field (stack top - 16), sign-extended like every console address.
    EXPECT_EQ(hook_sp[x], static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(kit::r32(x + t::stack)))));
    EXPECT_EQ(kit::r32(x + t::stack) % 16, 0u);
    EXPECT_EQ(hook_s0, 0u);
    EXPECT_EQ(entry_s1, 0x5151u);
    EXPECT_TRUE(odd_float_in_f0);
    EXPECT_EQ(kit::r16(x + t::state), 1u);
    EXPECT_EQ(kit::r64(x + t::context), 0u);  // ended: the record no longer points at a host thread
}

TEST_F(ThreadsTest, NamingCallbackNamesTheNewHostThread) {
    // Static so that the lambda below can stay free of captures and still hand its arguments out.
    static std::string offered;
    static int32_t offered_id;
    consoleos::set_thread_naming_callback([](const char* name, int32_t id) {
        offered = name;
        offered_id = id;
        // The callback is offered the default name and replaces it; the entry then reads the
        // replacement from its own host thread.
        consoleos::set_host_thread_name("Custom " + std::to_string(id));
    });
    std::string name;
    run([&](uint8_t*, recomp_context*) {
        start(thread(7, 12, [&](uint8_t*, recomp_context*) { name = platform::thread_name(); }));
    });
    EXPECT_EQ(offered, "Game Thread 7");  // the last thread created
    EXPECT_EQ(offered_id, 7);
    EXPECT_EQ(name, "Custom 7");
}

TEST_F(ThreadsTest, StoppedThreadStaysOffTheRunQueueUntilStartedAgain) {
    uint32_t w = 0;
    run([&](uint8_t* rdram, recomp_context*) {
        w = thread(3, 12, [&](uint8_t*, recomp_context*) {
            log("w1");
            // 0 stands for the calling thread. w gives up the processor here, and a later start
            // resumes it after this line rather than at its entry, which is why w1 is logged once.
            stop(0);
            log("w2");
        });
        start(w);
        log("main");
        EXPECT_EQ(kit::r16(w + t::state), 1u);
        EXPECT_EQ(kit::r32(w + t::queue), 0u);
        // The running thread is not on the run queue itself, so with w stopped the idle thread is
        // at its head.
        EXPECT_EQ(consoleos::peek_head(rdram, consoleos::run_queue), idle_);
        stop(w);  // another thread: nothing happens
        EXPECT_EQ(consoleos::peek_head(rdram, consoleos::run_queue), idle_);
        start(w);
        log("main2");
    });
    EXPECT_EQ(log_, (Log{"w1", "main", "w2", "main2"}));
}

TEST_F(ThreadsTest, PriorityChangesReorderAndPreempt) {
    run([&](uint8_t* rdram, recomp_context*) {
        // Raising a runnable thread above the caller hands over at once.
        const uint32_t a = logger(3, 5, "a");
        // At priority 5 this only queues a; it gets the processor when the change to 11 lifts it
        // above main.
        start(a);
        EXPECT_EQ(get_priority(a), 5);
        set_priority(a, 11);
        log("main1");
        // Lowering one's own priority below a runnable thread hands over too.
        start(logger(4, 8, "b"));
        // Main drops from 10 to 7, below b at 8, so b logs before main2.
        set_priority(0, 7);
        EXPECT_EQ(get_priority(0), 7);
        log("main2");
        // The same priority again does nothing, not even a preemption check.
        const uint32_t c = logger(5, 9, "c");
        consoleos::schedule_thread(rdram, c);      // runnable above us, no hand-over yet
        set_priority(0, 7);
        log("same");
        // A real change does check for preemption: c at 9 outranks main at 6 and logs before
        // main3.
        set_priority(0, 6);
        log("main3");
    });
    EXPECT_EQ(log_, (Log{"a", "main1", "b", "main2", "same", "c", "main3"}));
}

TEST_F(ThreadsTest, PriorityOfAStoppedThreadChangesWithoutRequeueing) {
    run([&](uint8_t* rdram, recomp_context*) {
        const uint32_t w = thread(3, 12, [&](uint8_t*, recomp_context*) {
            log("w1");
            stop(0);
            log("w2");
        });
        start(w);
        // w is off the run queue, so the new priority is only recorded. Had the call queued it, w
        // at 13 would be the head below instead of the idle thread.
        set_priority(w, 13);
        EXPECT_EQ(get_priority(w), 13);
        EXPECT_EQ(consoleos::peek_head(rdram, consoleos::run_queue), idle_);
        log("main");
        start(w);
    });
    EXPECT_EQ(log_, (Log{"w1", "main", "w2"}));
}

TEST_F(ThreadsTest, DestroyingANeverStartedThreadEndsItQuietly) {
    run([&](uint8_t* rdram, recomp_context*) {
        const uint32_t x = logger(3, 12, "x");
        // The entry never runs, so x leaves nothing in the log, but its context must still be
        // cleared.
        destroy(x);
        EXPECT_EQ(kit::r64(x + t::context), 0u);
        // Nobody was woken: the idle thread still waits in the run queue.
        EXPECT_EQ(consoleos::peek_head(rdram, consoleos::run_queue), idle_);
        log("main");
    });
    EXPECT_EQ(log_, (Log{"main"}));
}

TEST_F(ThreadsTest, DestroyedWaiterEndsThroughThreadTerminatedAndTheNextWaiterGetsTheMessage) {
    // Static because a local struct cannot use the automatic variables of the function around it,
    // and atomic because another host thread sets it.
    static std::atomic<bool> unwound;
    unwound = false;
    struct Guard {
        ~Guard() { unwound = true; }
    };
    run([&](uint8_t* rdram, recomp_context*) {
        const uint32_t q = kit::mesg_queue(1);
        const uint32_t a = thread(3, 12, [&](uint8_t*, recomp_context*) {
            // Its destructor shows that the destroyed thread leaves by unwinding its stack, so
            // objects held across a blocking call are still released.
            Guard g;
            kit::recv(q, true);
            log("a woke");  // never: its record was taken while it waited
        });
        const uint32_t b = thread(4, 11, [&](uint8_t*, recomp_context*) {
            log("b got " + std::to_string(kit::recv(q, true).message));
        });
        start(a);
        // b also outranks main and so reaches its receive at once. The receivers list is then a
        // (12), b (11).
        start(b);
        EXPECT_EQ(consoleos::peek_head(rdram, q), a);
        destroy(a);
        EXPECT_EQ(consoleos::peek_head(rdram, q), b);
        // Destroying a unlinked it, so the message goes to b, which preempts main and logs first.
        EXPECT_EQ(kit::send(q, 7, false), 0);
        log("main");
    });
    EXPECT_EQ(log_, (Log{"b got 7", "main"}));
    EXPECT_TRUE(unwound);
}

TEST_F(ThreadsTest, ThreadDestroyingItselfPassesTheProcessorOn) {
    uint32_t x = 0;
    run([&](uint8_t*, recomp_context*) {
        x = thread(3, 12, [&](uint8_t*, recomp_context*) {
            log("x1");
            // Does not return to the caller: x2 is not logged, and main carries on from its start
            // call.
            destroy(0);
            log("x2");
        });
        start(x);
        log("main");
    });
    EXPECT_EQ(log_, (Log{"x1", "main"}));
    EXPECT_EQ(kit::r64(x + t::context), 0u);
}

TEST_F(ThreadsTest, IdleLoopDeliversHostMessagesAndHandsOver) {
    uint32_t q = 0;
    // Declared outside run so that it outlives the main thread's function and can be joined below.
    // Destroying a std::thread that is still joinable would terminate the process.
    std::thread poster;
    run(
        [&](uint8_t*, recomp_context*) {
            q = kit::mesg_queue(4);
            // Posted once the idle thread runs, i.e. while this thread is blocked below.
            poster = std::thread([&] {
                while (!idle_reached_) std::this_thread::yield();
                consoleos::post_host_message(q, 0x11, false, consoleos::MessageSource::timer);
                consoleos::post_host_message(q, 0x22, false, consoleos::MessageSource::timer);
            });
            // With main blocked, the idle thread runs, takes the posted message and wakes main.
            // The log shows decimal values: 0x11 is 17 and 0x22 is 34.
            log(std::to_string(kit::recv(q, true).message));
            log(std::to_string(kit::recv(q, true).message));
            // This thread parks below and does not return, so it has to report the end of the game
            // itself.
            game_.done();
            kit::recv(kit::mesg_queue(1), true);  // parks for good
        },
        10, false);
    poster.join();
    EXPECT_EQ(log_, (Log{"17", "34"}));
}

TEST_F(ThreadsTest, CleanerStopsOnTheExitFlag) {
    consoleos::start_thread_cleaner();
    run([&](uint8_t*, recomp_context*) { start(logger(3, 12, "x")); });
    EXPECT_EQ(log_, (Log{"x"}));
    // Must come before the join, since this flag is what makes the cleaner stop.
    recomp::request_exit();
    const auto begin = std::chrono::steady_clock::now();
    consoleos::join_thread_cleaner();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    // Clears the flag again so that later tests in this process do not find an exit requested.
    recomp::reset_exit_flag();
}

TEST(ThreadsFatalTest, RuntimeErrorsPrintTheirTextAndExitWithOne) {
    const kit::ChildResult none_left = kit::run_forked([] {
        kit::reset();
        kit::ConsoleGame game;
        // There is no idle thread in this game, so when the empty entry returns the run queue has
        // nobody to offer.
        const uint32_t x = game.create(3, 1, [](uint8_t*, recomp_context*) {});  // returns: nobody to wake
        game.start_first(x);
        // Keeps the child alive until the game thread ends the process with its error; the sleep
        // is not expected to run out.
        std::this_thread::sleep_for(std::chrono::seconds(5));
    });
    EXPECT_EQ(none_left.exit_code, 1);
    EXPECT_EQ(none_left.err, "No threads left to run!\n");
    EXPECT_EQ(none_left.out, "");

    // Levels 0 to 4 are accepted, so they can be tried in this process. Level 5 exits, so it needs
    // a child.
    for (unsigned level = 0; level <= 4; level++) consoleos::set_host_thread_priority(level);
    const kit::ChildResult bad_level = kit::run_forked([] { consoleos::set_host_thread_priority(5); });
    EXPECT_EQ(bad_level.exit_code, 1);
    EXPECT_EQ(bad_level.err, "Invalid thread priority!\n");
}

}  // namespace
