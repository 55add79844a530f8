#pragma once
// The console libraries' hooks, listed in hooks.inc: `game::hooks::libs::<name>`, each called
// like a function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA libs
#define MORVA_HOOK_LIST "libs/hooks.inc"
#include "hooks/declare.inc"
