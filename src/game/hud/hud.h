#pragma once
// The party HUD.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
#include "recomp/context.h"

namespace game {
GAME_FUNC(func_80026BF0);  // the HUD's one-time set-up
}  // namespace game
