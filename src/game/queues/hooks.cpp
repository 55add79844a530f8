/*
 * Expands hooks/define.inc over queues/hooks.inc to define the queues' hooks.
 */
#include "queues/hooks.h"

#define MORVA_HOOK_AREA queues
#define MORVA_HOOK_LIST "queues/hooks.inc"
#include "hooks/define.inc"
