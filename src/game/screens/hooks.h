#pragma once
// The menu screens' hooks, listed in hooks.inc: `game::hooks::screens::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::screens {
// The game's own behaviour where it does more than nothing.
void own_status_panel_draw(uint8_t* rdram, recomp_context* ctx);
}  // namespace game::hooks::screens

#define MORVA_HOOK_AREA screens
#define MORVA_HOOK_LIST "screens/hooks.inc"
#include "hooks/declare.inc"
