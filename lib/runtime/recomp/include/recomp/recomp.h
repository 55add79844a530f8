#pragma once
// The runtime's public face. Which header holds what:
//   context.h        recomp_context, GameFunction, game-function declaration macro
//   memory.h         rdram reservation and the console address rules
//   sections.h       CodeSection / CodeFunction and the function map
//   fatal.h          the process-ending exits
//   mod_patches.h    the native jump patch
//   run_state.h      the exit flag the runtime's long-lived threads stop on
//   replacements.h   osGetMemSize and the shared bodies of the code table
//   float_conv.h     float-to-integer conversions with the console's answers
#include "recomp/context.h"
#include "recomp/memory.h"
#include "recomp/sections.h"
#include "recomp/fatal.h"
