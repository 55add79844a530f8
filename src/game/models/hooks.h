#pragma once
// The models' hooks, listed in hooks.inc: `game::hooks::models::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::models {
// The game's own behaviour where it does more than nothing.
bool own_emitter_start(uint8_t* rdram, recomp_context* ctx, uint32_t instance, uint32_t& gfx);
}  // namespace game::hooks::models

#define MORVA_HOOK_AREA models
#define MORVA_HOOK_LIST "models/hooks.inc"
#include "hooks/declare.inc"
