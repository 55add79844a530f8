#pragma once
#include <cstdint>
#include <mutex>

#include "consoleos/mesgqueue.h"
#include "consoleos/renderer_context.h"
#include "recomp/context.h"

// The operating-system event table: which queue and message an event posts. Only the
// signal-processor (4), serial-interface (5), audio-interface (6) and display-processor (9)
// events are recorded; binding any other event is accepted and ignored.
namespace consoleos {

namespace os_event {
inline constexpr uint32_t sp = 4;
inline constexpr uint32_t si = 5;
inline constexpr uint32_t ai = 6;
inline constexpr uint32_t dp = 9;
}  // namespace os_event

struct EventBinding {
    uint32_t queue = 0;  // 0: never bound, nothing is posted
    uint32_t message = 0;
};

// Guards the event table and the video-interface records.
std::mutex& events_mutex();
// The binding of an event; the caller holds events_mutex(). Unrecorded events answer 0.
EventBinding event_binding(uint32_t event);
// Under the events mutex: posts the event's message as a host message of `source` when the
// event is bound.
void post_event_message(uint32_t event, MessageSource source);

}  // namespace consoleos

namespace recomp {
struct RuntimeConfig;
}

namespace consoleos {

// Installs the start record's signal-processor, renderer, audio, input and events groups
// (before runtime_preinit).
void install_device_callbacks(const recomp::RuntimeConfig& config);

// The event threads: the "Gfx Thread" (renderer context, graphics tasks, screen updates),
// the "SP Task Thread" (every other task, through the native microcode) and the "VI Thread".

// On the "Game Start Thread", before it waits for the game: marks it as a game thread,
// init_events, the timer thread, audio_preinit, the thread cleaner.
void runtime_preinit(uint8_t* rdram, renderer::WindowHandle window);
// Starts the graphics and task threads, waits for both, ends the process with the start-up
// message when the renderer could not be set up, then starts the VI thread.
void init_events(uint8_t* rdram, renderer::WindowHandle window);
// Joins the graphics thread, the VI thread, then stops and joins the task thread. After the
// exit flag is set and the graphics thread was told the game ended.
void join_event_threads();
// Routes a task the game starts: graphics tasks (type 1) to the graphics thread as a copy,
// every other task by address to the task thread.
void submit_rsp_task(const renderer::OSTask* task);

// The host's graphics-ready callback (events group of the start record), called by the
// graphics thread once the renderer is up.
using GraphicsReadyCallback = void (*)();
void set_graphics_ready_callback(GraphicsReadyCallback callback);

}  // namespace consoleos

namespace game {
GAME_FUNC(osSetEventMesg_recomp);   // event, queue, message
GAME_FUNC(osSpTaskStartGo_recomp);  // task: submit_rsp_task
}  // namespace game
