/*
 * Defines the save hooks; define.inc needs both macros set beforehand.
 */
#include "save/hooks.h"

#define MORVA_HOOK_AREA save
#define MORVA_HOOK_LIST "save/hooks.inc"
#include "hooks/define.inc"
