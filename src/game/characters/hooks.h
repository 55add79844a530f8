#pragma once
// The characters' hooks, listed in hooks.inc: `game::hooks::characters::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA characters
#define MORVA_HOOK_LIST "characters/hooks.inc"
#include "hooks/declare.inc"
