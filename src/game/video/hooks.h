#pragma once
// The video set-up's hooks, listed in hooks.inc: `game::hooks::video::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA video
#define MORVA_HOOK_LIST "video/hooks.inc"
#include "hooks/declare.inc"
