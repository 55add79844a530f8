/*
 * Generates the definitions of the video hooks from their list.
 */
#include "video/hooks.h"

#define MORVA_HOOK_AREA video
#define MORVA_HOOK_LIST "video/hooks.inc"
#include "hooks/define.inc"
