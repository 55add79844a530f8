#pragma once
// The game world.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
#include "recomp/context.h"

namespace game {
GAME_FUNC(func_8001B154);  // (display list*) -> app mode 0: stays
GAME_FUNC(func_8001C17C);  // the world's one-time set-up
GAME_FUNC(func_8001F330);  // (display list*) -> app mode 1: stays
}  // namespace game
