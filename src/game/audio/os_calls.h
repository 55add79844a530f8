#pragma once
// Calls from the audio manager and the loader to the runtime's replacements of the console's
// operating-system calls and to the scheduler, by console address (the function map holds
// whichever body is registered there).
#include <cstdint>
#include <initializer_list>

#include "memory/prelude.h"
#include "os/os.h"
#include "recomp/sections.h"

namespace game::os {

inline constexpr uint32_t no_block = 0, block = 1;


}  // namespace game::os
