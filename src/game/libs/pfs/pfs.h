#pragma once
// The Controller Pak file system.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
#include "recomp/context.h"

namespace game {
GAME_FUNC(osPfsDeleteFile);  // -> no Pak served yet
GAME_FUNC(osPfsFileState);  // -> no Pak served yet
GAME_FUNC(osPfsFreeBlocks);  // -> no Pak served yet
GAME_FUNC(osPfsRepairId);  // -> no Pak served yet
}  // namespace game
