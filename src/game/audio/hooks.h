#pragma once
// The audio manager's hooks, listed in hooks.inc: `game::hooks::audio::<name>`, each called
// like a function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::audio {
// The game's own behaviour where it does more than nothing.
void own_sound(uint8_t* rdram, recomp_context* ctx);
}  // namespace game::hooks::audio

#define MORVA_HOOK_AREA audio
#define MORVA_HOOK_LIST "audio/hooks.inc"
#include "hooks/declare.inc"
