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

// The runtime's pre-initialisation on the "Game Start Thread", before it waits for the game
// to be selected: marks the thread as a game thread, brings up the event threads, starts the
// timer thread and the thread cleaner.
void runtime_preinit(uint8_t* rdram, renderer::WindowHandle window);
// At shutdown, after the exit flag and the game-ended signal: joins the event threads.
void join_event_threads();

}  // namespace consoleos

namespace game {
GAME_FUNC(osSetEventMesg_recomp);  // event, queue, message
}  // namespace game
