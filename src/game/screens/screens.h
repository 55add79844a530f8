#pragma once
// The game's screens.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
#include "recomp/context.h"

namespace game {
GAME_FUNC(ScreenOpenSound);  // (object, widget list) -> object
GAME_FUNC(GetScreenGlobal);  // (display list*) -> app mode 2: stays
GAME_FUNC(func_80082280);  // (display list*) -> app mode 3: stays
GAME_FUNC(func_80083290);  // (display list*) -> app mode 4: stays
GAME_FUNC(func_8008335C);  // -> 0: no title check passes yet
GAME_FUNC(LoadTextScreen);  // loads no text screen yet
}  // namespace game
