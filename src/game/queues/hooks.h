#pragma once
// The queues' hooks, listed in hooks.inc: `game::hooks::queues::<name>`, each called like a
// function and set by name with `game::hooks::set` (see hooks/hooks.h).
#include "hooks/hooks.h"

#define MORVA_HOOK_AREA queues
#define MORVA_HOOK_LIST "queues/hooks.inc"
#include "hooks/declare.inc"
