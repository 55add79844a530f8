#pragma once
// The asset load queue and the deferred free queue.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
#include "recomp/context.h"

namespace game {
GAME_FUNC(func_800CBD70);  // (queue): load queue set-up
GAME_FUNC(ProcessAssetLoadQueue);  // (queue, flag): nothing queued yet
GAME_FUNC(func_800CC0C0);  // (queue): free queue set-up
GAME_FUNC(func_800CC1B4);  // (queue): nothing to free yet
}  // namespace game
