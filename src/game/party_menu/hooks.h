#pragma once
// The party menu's hooks, listed in hooks.inc: `game::hooks::party_menu::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA party_menu
#define MORVA_HOOK_LIST "party_menu/hooks.inc"
#include "hooks/declare.inc"
