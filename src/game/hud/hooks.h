#pragma once
// The HUD's and the menu pages' hooks, listed in hooks.inc: `game::hooks::hud::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::hud {
// The game's own behaviour where it does more than nothing.
void own_wide_span(uint8_t* rdram, recomp_context* ctx, uint32_t record);
}  // namespace game::hooks::hud

#define MORVA_HOOK_AREA hud
#define MORVA_HOOK_LIST "hud/hooks.inc"
#include "hooks/declare.inc"
