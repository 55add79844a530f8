#pragma once
#include <cstdint>
#include <exception>
#include <string_view>

#include "recomp/context.h"

// Console threads. Every console thread the game creates runs on a host thread of its own,
// but only one of them runs game code at a time: the others sleep on their run semaphore
// until the run queue hands them the processor.
namespace consoleos {

// OSThread, the console's thread record in rdram (console offsets).
namespace os_thread {
inline constexpr uint32_t next = 0x00;      // u32: next thread in the list it is in
inline constexpr uint32_t priority = 0x04;  // s32: higher runs first
inline constexpr uint32_t queue = 0x08;     // u32: head word it was last inserted into
inline constexpr uint32_t state = 0x10;     // u16: 0 created, 1 started
inline constexpr uint32_t id = 0x14;        // u32
inline constexpr uint32_t context = 0x20;   // native pointer to the host side (two words)
inline constexpr uint32_t stack = 0x28;     // u32: the entry's stack pointer
}  // namespace os_thread

// Thrown to end a console thread's host thread: unwinds back to the thread's body (or,
// on the "Game Start Thread", to the call of the game's entry).
class thread_terminated : public std::exception {
public:
    const char* what() const noexcept override { return "console thread terminated"; }
};

// The console address of the OSThread the calling host thread runs; 0 elsewhere.
uint32_t current_thread();
// True on console threads and on the thread marked by mark_game_thread: queue calls made
// there deliver directly instead of through the host-message queue.
bool is_game_thread();
// Marks the calling host thread (the "Game Start Thread") as a game thread.
void mark_game_thread();

// Names the host thread of a new console thread in place of the runtime (the threads group
// of the start record). Runs on that host thread with the name the runtime would have given
// ("Game Thread <id>") and the thread id.
using ThreadNamingCallback = void (*)(const char* name, int32_t thread_id);
void set_thread_naming_callback(ThreadNamingCallback callback);
// The selected game's hook, called with each new console thread's fresh context just before
// its entry. nullptr for none.
void set_thread_start_hook(GameFunction hook);

// Names the calling host thread.
void set_host_thread_name(std::string_view name);
// Accepts levels 0 to 4 (never applied: host threads keep the default priority); a level
// above 4 is fatal.
void set_host_thread_priority(unsigned level);

// Replaces the game's endless idle loops: delivers host messages as they come and hands
// the processor to any thread that became runnable above the caller. Never returns.
[[noreturn]] void run_idle_loop(uint8_t* rdram);

// The thread cleaner: reaps the host side of ended console threads until the exit flag
// (recomp::exit_requested) is set. join_thread_cleaner waits for it and reaps what is left.
void start_thread_cleaner();
void join_thread_cleaner();

// Ends every console host thread and reaps it, then empties the run queue and drops the
// host messages still waiting. For the end of a run (tests, shutdown) when every console
// thread is parked, blocked or in the idle loop; a thread running game code ends at its
// next hand-over. Called from a host thread that is not a console thread.
void end_console_threads();

}  // namespace consoleos

// Replacements of the console's thread calls.
namespace game {
GAME_FUNC(osInitialize_recomp);     // does nothing
GAME_FUNC(osCreateThread_recomp);   // thread, id, entry, arg, stack top (sp+16), priority (sp+20)
GAME_FUNC(osStartThread_recomp);    // thread
GAME_FUNC(osStopThread_recomp);     // thread (0 = current)
GAME_FUNC(osDestroyThread_recomp);  // thread (0 = current)
GAME_FUNC(osSetThreadPri_recomp);   // thread (0 = current), priority
GAME_FUNC(osGetThreadPri_recomp);   // thread (0 = current) -> v0
}  // namespace game
