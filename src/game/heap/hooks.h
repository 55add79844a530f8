#pragma once
// The heap's hooks, listed in hooks.inc: `game::hooks::heap::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA heap
#define MORVA_HOOK_LIST "heap/hooks.inc"
#include "hooks/declare.inc"
