#pragma once
// The runtime's public face. Which header holds what:
//   context.h        recomp_context, GameFunction, game-function declaration macro
//   memory.h         rdram reservation and the console address rules
//   sections.h       CodeSection / CodeFunction and the function map
//   fatal.h          the process-ending exits
//   mod_patches.h    the native jump patch
#include "recomp/context.h"
#include "recomp/memory.h"
#include "recomp/sections.h"
#include "recomp/fatal.h"
