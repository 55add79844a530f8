/*
 * Defines the characters' hooks by passing their list to define.inc.
 */
#include "characters/hooks.h"

#define MORVA_HOOK_AREA characters
#define MORVA_HOOK_LIST "characters/hooks.inc"
#include "hooks/define.inc"
