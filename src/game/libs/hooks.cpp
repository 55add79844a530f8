/*
 * Feeds the libs hook list through define.inc, as the header does through declare.inc.
 */
#include "libs/hooks.h"

#define MORVA_HOOK_AREA libs
#define MORVA_HOOK_LIST "libs/hooks.inc"
#include "hooks/define.inc"
