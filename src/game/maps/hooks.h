#pragma once
// The maps' hooks, listed in hooks.inc: `game::hooks::maps::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA maps
#define MORVA_HOOK_LIST "maps/hooks.inc"
#include "hooks/declare.inc"
