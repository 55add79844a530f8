#include "boot/hooks.h"

#include <chrono>
#include <thread>

#include "consoleos/threads.h"
#include "recomp/run_state.h"

namespace game::hooks::boot {

// Sleeps until the run ends, then ends the thread the entry ran on.
void own_end_wait(uint8_t*) {
    while (!recomp::exit_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    throw consoleos::thread_terminated();
}

}  // namespace game::hooks::boot

#define MORVA_HOOK_AREA boot
#define MORVA_HOOK_LIST "boot/hooks.inc"
#include "hooks/define.inc"
