/*
 * Defines the controller hooks by expanding the list named below.
 */
#include "controller/hooks.h"

#define MORVA_HOOK_AREA controller
#define MORVA_HOOK_LIST "controller/hooks.inc"
#include "hooks/define.inc"
