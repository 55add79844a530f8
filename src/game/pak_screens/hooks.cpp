/*
 * Expands the shared hook definitions over this area's list.
 */
#include "pak_screens/hooks.h"

#define MORVA_HOOK_AREA pak_screens
#define MORVA_HOOK_LIST "pak_screens/hooks.inc"
#include "hooks/define.inc"
