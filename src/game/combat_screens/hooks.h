#pragma once
// The combat screens' hooks, listed in hooks.inc: `game::hooks::combat_screens::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::combat_screens {
// The game's own behaviour where it does more than nothing.
uint32_t own_stick_scale(uint8_t* rdram, recomp_context* ctx);
}  // namespace game::hooks::combat_screens

#define MORVA_HOOK_AREA combat_screens
#define MORVA_HOOK_LIST "combat_screens/hooks.inc"
#include "hooks/declare.inc"
