#pragma once
// The saves' hooks, listed in hooks.inc: `game::hooks::save::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA save
#define MORVA_HOOK_LIST "save/hooks.inc"
#include "hooks/declare.inc"
