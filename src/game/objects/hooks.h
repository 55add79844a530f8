#pragma once
// The camera objects' hooks, listed in hooks.inc: `game::hooks::objects::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::objects {
// The game's own behaviour where it does more than nothing.
void own_camera_position(uint8_t* rdram, recomp_context* ctx);
}  // namespace game::hooks::objects

#define MORVA_HOOK_AREA objects
#define MORVA_HOOK_LIST "objects/hooks.inc"
#include "hooks/declare.inc"
