/*
 * Defines the fight hooks from the list that hooks.h declares.
 */
#include "combat/hooks.h"

#define MORVA_HOOK_AREA combat
#define MORVA_HOOK_LIST "combat/hooks.inc"
#include "hooks/define.inc"
