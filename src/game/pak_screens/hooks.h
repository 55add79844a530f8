#pragma once
// The Controller Pak screens' hooks, listed in hooks.inc: `game::hooks::pak_screens::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA pak_screens
#define MORVA_HOOK_LIST "pak_screens/hooks.inc"
#include "hooks/declare.inc"
