#pragma once
// The frame loop's hooks, listed in hooks.inc: `game::hooks::frame::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::frame {
// The game's own behaviour where it does more than nothing.
// The game's own frame end: a full sync and the end of the list; gives the new end.
uint32_t end_display_list(uint8_t* rdram, uint32_t cursor);
uint32_t own_frame_overlay(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
}  // namespace game::hooks::frame

#define MORVA_HOOK_AREA frame
#define MORVA_HOOK_LIST "frame/hooks.inc"
#include "hooks/declare.inc"
