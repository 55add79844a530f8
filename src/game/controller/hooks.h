#pragma once
// The controller events' hooks, listed in hooks.inc: `game::hooks::controller::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA controller
#define MORVA_HOOK_LIST "controller/hooks.inc"
#include "hooks/declare.inc"
