/*
 * Feeds the two macros set here, the area name and the hook list, to the defining include.
 */
#include "assets/hooks.h"

#define MORVA_HOOK_AREA assets
#define MORVA_HOOK_LIST "assets/hooks.inc"
#include "hooks/define.inc"
