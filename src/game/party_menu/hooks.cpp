/*
 * Feeds define.inc the same list that hooks.h feeds to declare.inc.
 */
#include "party_menu/hooks.h"

#define MORVA_HOOK_AREA party_menu
#define MORVA_HOOK_LIST "party_menu/hooks.inc"
#include "hooks/define.inc"
