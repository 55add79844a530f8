#pragma once
// A console game for thread tests: a main thread and an idle thread behind it.
#include <atomic>
#include <string>
#include <vector>

#include "console.h"
#include "consoleos/consoleos.h"
#include "kit.h"

namespace consoleos_test {

class GameTest : public kit::RdramTest {
protected:
    using Body = kit::ConsoleGame::Body;

    void TearDown() override {
        game_.finish();
        consoleos::set_thread_start_hook(nullptr);
        consoleos::set_thread_naming_callback(nullptr);
        kit::RdramTest::TearDown();
    }

    // Runs `body` on a main thread (id 2) with an idle thread (id 1, priority 0) started behind
    // it, then ends every thread. With `idle_ends_run` the run is over when the idle thread
    // first gets the processor, i.e. when every other thread has blocked or ended; otherwise
    // the body calls game_.done() itself.
    void run(Body body, int32_t main_priority = 10, bool idle_ends_run = true) {
        idle_reached_ = false;
        main_ = game_.create(2, main_priority, [this, body, idle_ends_run](uint8_t* rdram, recomp_context* ctx) {
            idle_ = game_.create(1, 0, [this, idle_ends_run](uint8_t* rdram, recomp_context*) {
                idle_reached_ = true;
                if (idle_ends_run) game_.done();
                consoleos::run_idle_loop(rdram);
            });
            start(idle_);
            body(rdram, ctx);
        });
        game_.start_first(main_);
        ASSERT_TRUE(game_.wait()) << "the console game did not reach its end";
        game_.finish();
    }

    uint32_t thread(uint32_t id, int32_t priority, Body body) { return game_.create(id, priority, std::move(body)); }
    // A thread whose body only logs its name.
    uint32_t logger(uint32_t id, int32_t priority, std::string name) {
        return thread(id, priority, [this, name](uint8_t*, recomp_context*) { log(name); });
    }
    static void start(uint32_t t) { kit::call(game::osStartThread_recomp, t); }
    static void stop(uint32_t t) { kit::call(game::osStopThread_recomp, t); }
    static void destroy(uint32_t t) { kit::call(game::osDestroyThread_recomp, t); }
    static void set_priority(uint32_t t, int32_t p) { kit::call(game::osSetThreadPri_recomp, t, p); }
    static int32_t get_priority(uint32_t t) { return kit::call(game::osGetThreadPri_recomp, t).s32(); }
    void log(std::string s) { log_.push_back(std::move(s)); }

    kit::ConsoleGame game_;
    std::vector<std::string> log_;
    uint32_t main_ = 0;
    uint32_t idle_ = 0;
    std::atomic<bool> idle_reached_{false};
};

using Log = std::vector<std::string>;

}  // namespace consoleos_test
