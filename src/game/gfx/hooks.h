#pragma once
// The drawing hooks, listed in hooks.inc: `game::hooks::gfx::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::gfx {
// The game's own behaviour where it does more than nothing.
bool own_texture_ok(uint8_t* rdram, uint32_t gfx, uint32_t item);
}  // namespace game::hooks::gfx

#define MORVA_HOOK_AREA gfx
#define MORVA_HOOK_LIST "gfx/hooks.inc"
#include "hooks/declare.inc"
