// The start and end of the runtime's event threads, as far as this build has them: the
// graphics, task and video-interface threads are not here yet, so the pre-initialisation
// brings up only the timer thread and the thread cleaner.
#include "consoleos/events.h"
#include "consoleos/threads.h"
#include "consoleos/timers.h"

namespace consoleos {

void runtime_preinit(uint8_t* rdram, renderer::WindowHandle) {
    mark_game_thread();
    start_timer_thread(rdram);
    start_thread_cleaner();
}

void join_event_threads() {}

}  // namespace consoleos
