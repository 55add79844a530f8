#pragma once
// The boot's hooks, listed in hooks.inc: `game::hooks::boot::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::boot {
// The game's own behaviour where it does more than nothing.
void own_end_wait(uint8_t* rdram);
}  // namespace game::hooks::boot

#define MORVA_HOOK_AREA boot
#define MORVA_HOOK_LIST "boot/hooks.inc"
#include "hooks/declare.inc"
