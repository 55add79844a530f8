#pragma once
// The widgets' hooks, listed in hooks.inc: `game::hooks::widgets::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

namespace game::hooks::widgets {
// The game's own behaviour where it does more than nothing.
void own_ui_palette_color(uint8_t* rdram, uint32_t index, uint32_t red, uint32_t green, uint32_t blue);
}  // namespace game::hooks::widgets

#define MORVA_HOOK_AREA widgets
#define MORVA_HOOK_LIST "widgets/hooks.inc"
#include "hooks/declare.inc"
