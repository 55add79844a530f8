#include "consoleos/threads.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "consoleos/run_queue.h"
#include "platform/threads.h"
#include "recomp/errors.h"
#include "recomp/sections.h"
#include "thread_context.h"

namespace consoleos {
using namespace detail;
using recomp::mem_s32;
using recomp::mem_u16;
using recomp::mem_u32;

thread_local uint32_t detail::t_current_thread = 0;
thread_local bool detail::t_is_game_thread = false;
thread_local UltraThreadContext* detail::t_self = nullptr;
thread_local bool detail::t_lost = false;
std::atomic<bool> detail::g_ending{false};

namespace {

std::atomic<ThreadNamingCallback> g_naming{nullptr};
std::atomic<GameFunction> g_start_hook{nullptr};

// Host contexts whose threads have not yet been handed to the cleaner, so that
// end_console_threads can reach every one of them.
std::mutex g_live_mutex;
std::vector<UltraThreadContext*> g_live;

inline uint64_t sign_extend(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// Hands the ended thread's host side to the cleaner, unless end_console_threads reaps it.
void retire(UltraThreadContext* self) {
    // Under the lock, so that end_console_threads finds the context in one place or the other.
    std::lock_guard lock(g_live_mutex);
    if (ending()) return;
    std::erase(g_live, self);
    push_to_cleaner(self);
}

void thread_body(uint8_t* rdram, uint32_t thread, uint32_t entry, uint32_t arg0, UltraThreadContext* self) {
    t_current_thread = thread;
    t_is_game_thread = true;
    t_self = self;
    const uint32_t id = mem_u32(rdram, thread + os_thread::id);
    const std::string name = "Game Thread " + std::to_string(id);
    if (ThreadNamingCallback naming = g_naming.load()) {
        naming(name.c_str(), static_cast<int32_t>(id));
        platform::use_alternate_signal_stack();  // what naming gives every other thread
    } else {
        set_host_thread_name(name);
    }
    self->started.signal();

    self->run.wait();
    // Destroyed before it ever ran: end without running the entry or waking anyone.
    if (!ending() && host_context(rdram, thread) == self) {
        try {
            recomp_context ctx;
            recomp::init_context(&ctx);
            ctx.gpr[reg::sp] = sign_extend(mem_u32(rdram, thread + os_thread::stack));
            ctx.gpr[reg::a0] = sign_extend(arg0);
            if (GameFunction hook = g_start_hook.load()) hook(rdram, &ctx);
            recomp::get_function(entry)(rdram, &ctx);
        } catch (const thread_terminated&) {
        }
        // Still the owner (entry returned or the thread destroyed itself): it holds the
        // processor and passes it on.
        if (!t_lost && !ending() && host_context(rdram, thread) == self) {
            set_host_context(rdram, thread, nullptr);
            try {
                wake_next_runnable(rdram);
            } catch (const thread_terminated&) {
            }
        }
    }
    retire(self);
}

}  // namespace

void detail::lose_thread() {
    t_lost = true;
    throw thread_terminated();
}

void detail::fatal_runtime_error(const char* text) {
    std::fputs(text, stderr);
    const std::size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
    // Other console threads are parked in the middle of game code: leave without running
    // destructors under them.
    recomp::end_process(1);
}

uint32_t current_thread() { return t_current_thread; }
bool is_game_thread() { return t_is_game_thread; }
void mark_game_thread() { t_is_game_thread = true; }

void set_thread_naming_callback(ThreadNamingCallback callback) { g_naming.store(callback); }
void set_thread_start_hook(GameFunction hook) { g_start_hook.store(hook); }

void set_host_thread_name(std::string_view name) { platform::set_thread_name(name); }

void set_host_thread_priority(unsigned level) {
    if (level > 4) fatal_runtime_error("Invalid thread priority!");
}

void run_idle_loop(uint8_t* rdram) {
    for (;;) {
        wait_and_deliver_host_message(rdram);
        if (ending()) lose_thread();
        const uint32_t current = t_current_thread;
        if (!is_empty(rdram, run_queue) &&
            thread_priority(rdram, peek_head(rdram, run_queue)) > thread_priority(rdram, current)) {
            const uint32_t next = pop_head(rdram, run_queue);
            schedule_thread(rdram, current);
            switch_to(rdram, next);
        }
    }
}

void end_console_threads() {
    std::vector<UltraThreadContext*> live;
    {
        std::lock_guard lock(g_live_mutex);
        g_ending.store(true, std::memory_order_release);
        live.swap(g_live);
    }
    for (UltraThreadContext* c : live) {
        c->run.signal();
        wake_host_message_waiter();
    }
    // Join every host thread before freeing any context: a thread may still be signalling
    // another's semaphore on its way out.
    for (UltraThreadContext* c : live) c->host.join();
    reap_waiting();
    for (UltraThreadContext* c : live) reap(c);
    clear_run_queue();
    drop_host_messages();
    g_ending.store(false, std::memory_order_release);
}

}  // namespace consoleos

namespace game {
using namespace consoleos;
using namespace consoleos::detail;

GAME_FUNC(osInitialize_recomp) {}

GAME_FUNC(osCreateThread_recomp) {
    const uint32_t thread = recomp::gpr32(ctx, reg::a0);
    const uint32_t id = recomp::gpr32(ctx, reg::a1);
    const uint32_t entry = recomp::gpr32(ctx, reg::a2);
    const uint32_t arg0 = recomp::gpr32(ctx, reg::a3);
    const uint32_t sp = recomp::gpr32(ctx, reg::sp);
    const uint32_t stack_top = mem_u32(rdram, sp + 16);
    const int32_t priority = mem_s32(rdram, sp + 20);

    mem_u32(rdram, thread + os_thread::next) = 0;
    mem_u32(rdram, thread + os_thread::queue) = 0;
    mem_s32(rdram, thread + os_thread::priority) = priority;
    mem_u32(rdram, thread + os_thread::id) = id;
    mem_u16(rdram, thread + os_thread::state) = 0;
    mem_u32(rdram, thread + os_thread::stack) = stack_top - 16;

    auto* c = new UltraThreadContext;
    set_host_context(rdram, thread, c);
    {
        std::lock_guard lock(g_live_mutex);
        if (ending()) {
            set_host_context(rdram, thread, nullptr);
            delete c;
            throw thread_terminated();
        }
        c->host = std::thread(thread_body, rdram, thread, entry, arg0, c);
        g_live.push_back(c);
    }
    c->started.wait();
}

GAME_FUNC(osStartThread_recomp) {
    const uint32_t thread = recomp::gpr32(ctx, reg::a0);
    if (t_current_thread != 0) {
        schedule_thread(rdram, thread);
        check_preemption(rdram);
        return;
    }
    // The "Game Start Thread" starting the first console thread: it runs at once.
    mem_u16(rdram, thread + os_thread::state) = 1;
    if (UltraThreadContext* c = host_context(rdram, thread)) c->run.signal();
}

GAME_FUNC(osStopThread_recomp) {
    const uint32_t thread = recomp::gpr32(ctx, reg::a0);
    if (t_current_thread != 0 && (thread == 0 || thread == t_current_thread)) yield_to_next(rdram);
}

GAME_FUNC(osDestroyThread_recomp) {
    uint32_t thread = recomp::gpr32(ctx, reg::a0);
    if (thread == 0) thread = t_current_thread;
    if (thread == 0) return;
    if (thread == t_current_thread) throw thread_terminated();
    if (mem_u16(rdram, thread + os_thread::state) != 0)
        remove_thread(rdram, mem_u32(rdram, thread + os_thread::queue), thread);
    if (UltraThreadContext* c = host_context(rdram, thread)) {
        set_host_context(rdram, thread, nullptr);
        c->run.signal();
    }
}

GAME_FUNC(osSetThreadPri_recomp) {
    uint32_t thread = recomp::gpr32(ctx, reg::a0);
    const int32_t priority = static_cast<int32_t>(recomp::gpr32(ctx, reg::a1));
    if (thread == 0) thread = t_current_thread;
    if (thread == 0 || thread_priority(rdram, thread) == priority) return;
    mem_s32(rdram, thread + os_thread::priority) = priority;
    if (thread != t_current_thread && mem_u16(rdram, thread + os_thread::state) != 0) {
        // A started thread off every list (it stopped itself) stays off: re-inserting it
        // into "list 0" would write through a null console address.
        const uint32_t head = mem_u32(rdram, thread + os_thread::queue);
        if (remove_thread(rdram, head, thread)) insert_by_priority(rdram, head, thread);
    }
    check_preemption(rdram);
}

GAME_FUNC(osGetThreadPri_recomp) {
    uint32_t thread = recomp::gpr32(ctx, reg::a0);
    if (thread == 0) thread = t_current_thread;
    recomp::set_gpr32(ctx, reg::v0, thread == 0 ? 0u : mem_u32(rdram, thread + os_thread::priority));
}

}  // namespace game
