/*
 * Defines the maps' hooks by running their list through hooks/define.inc.
 */
#include "maps/hooks.h"

#define MORVA_HOOK_AREA maps
#define MORVA_HOOK_LIST "maps/hooks.inc"
#include "hooks/define.inc"
