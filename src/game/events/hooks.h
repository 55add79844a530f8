#pragma once
// The events' hooks, listed in hooks.inc: `game::hooks::events::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::events {
// The game's own behaviour where it does more than nothing.
// Where the game's own reference-point fallback builds its substitute point.
inline constexpr uint32_t refpoint_substitute_size = 108;
void own_refpoint_fallback(uint8_t* rdram, recomp_context* ctx);
uint32_t own_dialogue_walk_fallback(uint8_t* rdram, recomp_context* ctx);
}  // namespace game::hooks::events

#define MORVA_HOOK_AREA events
#define MORVA_HOOK_LIST "events/hooks.inc"
#include "hooks/declare.inc"
