#pragma once
// The assets' hooks, listed in hooks.inc: `game::hooks::assets::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA assets
#define MORVA_HOOK_LIST "assets/hooks.inc"
#include "hooks/declare.inc"
