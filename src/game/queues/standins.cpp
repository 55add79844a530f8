/*
 * Gives four game functions bodies that do nothing when called.
 */
#include "abi.h"
#include "queues/queues.h"

namespace game {
GAME_FUNC(func_800CBD70) {}
GAME_FUNC(ProcessAssetLoadQueue) {}
GAME_FUNC(func_800CC0C0) {}
GAME_FUNC(func_800CC1B4) {}
}  // namespace game
