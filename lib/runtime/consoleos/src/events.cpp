/*
 * Maps four console events to the queue and message registered for them, and turns an event raised
 * on the host into a host message. Registration and posting meet in one table under events_mutex,
 * so a post sees a queue and its message as a matching pair.
 */
#include "consoleos/events.h"

namespace consoleos {
namespace {

// Never destroyed: host threads may still post while the process ends.
std::mutex* const g_events_mutex = new std::mutex;
EventBinding g_events[4];  // events 4, 5, 6 and 9

int slot(uint32_t event) {
    switch (event) {
        case os_event::sp: return 0;
        case os_event::si: return 1;
        case os_event::ai: return 2;
        case os_event::dp: return 3;
        default: return -1;
    }
}

}  // namespace

std::mutex& events_mutex() { return *g_events_mutex; }

// Takes no lock itself: post_event_message calls it with events_mutex already held, and that mutex
// is not recursive.
EventBinding event_binding(uint32_t event) {
    const int s = slot(event);
    return s < 0 ? EventBinding{} : g_events[s];
}

void post_event_message(uint32_t event, MessageSource source) {
    std::lock_guard lock(events_mutex());
    const EventBinding b = event_binding(event);
    if (b.queue != 0) post_host_message(b.queue, b.message, false, source);
}

}  // namespace consoleos

namespace game {

GAME_FUNC(osSetEventMesg_recomp) {
    const int s = consoleos::slot(static_cast<uint32_t>(ctx->gpr[reg::a0]));
    if (s < 0) return;
    std::lock_guard lock(consoleos::events_mutex());
    consoleos::g_events[s] = {static_cast<uint32_t>(ctx->gpr[reg::a1]), static_cast<uint32_t>(ctx->gpr[reg::a2])};
}

}  // namespace game
