/*
 * Defines the heap area's hooks and registers their table for `reset()`.
 */
#include "heap/hooks.h"

#define MORVA_HOOK_AREA heap
#define MORVA_HOOK_LIST "heap/hooks.inc"
#include "hooks/define.inc"
