#pragma once
// The fights' hooks, listed in hooks.inc: `game::hooks::combat::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA combat
#define MORVA_HOOK_LIST "combat/hooks.inc"
#include "hooks/declare.inc"
