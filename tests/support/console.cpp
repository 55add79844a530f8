/*
 * Runs host callables as console threads and wraps the game's queue functions for tests. Console
 * threads share one registered entry function, so create() stores the callable and passes its
 * index as the thread's argument, and the entry looks it up through a static pointer to the live
 * ConsoleGame. A body signals the end with done(), the test sleeps in wait(), and finish() ends
 * the threads and clears the flag for another run.
 */
#include "console.h"

#include <thread>

#include "consoleos/consoleos.h"
#include "kit.h"

namespace kit {

struct ConsoleGameAccess {
    static ConsoleGame* current;
    static void run(uint8_t* rdram, recomp_context* ctx) {
        current->bodies_.at(static_cast<uint32_t>(ctx->gpr[reg::a0]))(rdram, ctx);
    }
};
ConsoleGame* ConsoleGameAccess::current = nullptr;

}  // namespace kit

namespace game {
GAME_FUNC(kit_thread_entry) { kit::ConsoleGameAccess::run(rdram, ctx); }
}  // namespace game

namespace kit {

ConsoleGame::ConsoleGame() { ConsoleGameAccess::current = this; }

ConsoleGame::~ConsoleGame() {
    // The threads must end first, since they reach their bodies through `current` and through
    // members about to be destroyed.
    finish();
    ConsoleGameAccess::current = nullptr;
}

uint32_t ConsoleGame::create(uint32_t id, int32_t priority, Body body) {
    recomp::add_function(thread_entry_address, game::kit_thread_entry);
    // A deque keeps its elements in place on push_back, so a running body can create another
    // thread without its own callable moving.
    bodies_.push_back(std::move(body));
    const uint32_t thread = alloc(0x40, 8);
    const uint32_t stack = alloc(0x2000, 16);
    // The index is that of the body just pushed. The stack argument is the upper end of the block,
    // as console stacks grow downwards.
    call(game::osCreateThread_recomp, thread, id, thread_entry_address, static_cast<uint32_t>(bodies_.size() - 1),
         stack + 0x2000, priority);
    return thread;
}

uint32_t ConsoleGame::create_idle(uint32_t id, int32_t priority) {
    return create(id, priority, [](uint8_t* rdram, recomp_context*) { consoleos::run_idle_loop(rdram); });
}

void ConsoleGame::start_first(uint32_t thread) { call(game::osStartThread_recomp, thread); }

void ConsoleGame::done() {
    {
        std::lock_guard lock(m_);
        done_ = true;
    }
    cv_.notify_all();
}

bool ConsoleGame::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_);
    // The condition also covers a done() that came before this wait.
    return cv_.wait_for(lock, timeout, [&] { return done_; });
}

void ConsoleGame::finish() {
    // Called before the lock is taken, because a body still inside done() needs the same mutex to
    // get out.
    consoleos::end_console_threads();
    std::lock_guard lock(m_);
    done_ = false;
}

void on_game_thread(const std::function<void()>& fn) {
    std::thread t([&] {
        consoleos::mark_game_thread();
        fn();
    });
    // Joining before return keeps `fn`, captured by reference, alive for the thread.
    t.join();
}

uint32_t mesg_queue(uint32_t capacity) {
    const uint32_t queue = alloc(0x18, 8);
    // One word per message, plus a spare word so that a capacity of zero still asks for some
    // memory.
    const uint32_t array = alloc(capacity * 4 + 4, 8);
    call(game::osCreateMesgQueue_recomp, queue, array, capacity);
    return queue;
}

int32_t send(uint32_t queue, uint32_t message, bool block) {
    return call(game::osSendMesg_recomp, queue, message, block ? 1 : 0).s32();
}

int32_t jam(uint32_t queue, uint32_t message, bool block) {
    return call(game::osJamMesg_recomp, queue, message, block ? 1 : 0).s32();
}

Received recv(uint32_t queue, bool block) {
    const uint32_t out = alloc(4, 4);
    const int32_t result = call(game::osRecvMesg_recomp, queue, out, block ? 1 : 0).s32();
    // The message has meaning only when the result reports success.
    return {result, r32(out)};
}

void set_event(uint32_t event, uint32_t queue, uint32_t message) {
    call(game::osSetEventMesg_recomp, event, queue, message);
}

}  // namespace kit
