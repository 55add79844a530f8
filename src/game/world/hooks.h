#pragma once
// The world's hooks, listed in hooks.inc: `game::hooks::world::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::world {
// The game's own behaviour where it does more than nothing.
// The most props the frame's translucent list holds, and its count (u16).
inline constexpr uint32_t translucent_most = 32;
void own_camera_lift(uint8_t* rdram, recomp_context* ctx);
uint32_t own_translucent_list_full(uint8_t* rdram, recomp_context* ctx);
uint32_t own_actor_fade(uint8_t* rdram, uint32_t table, uint32_t actor, float distance, uint32_t alpha);
}  // namespace game::hooks::world

#define MORVA_HOOK_AREA world
#define MORVA_HOOK_LIST "world/hooks.inc"
#include "hooks/declare.inc"
