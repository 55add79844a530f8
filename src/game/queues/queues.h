#pragma once
// The asset load queue and the deferred free queue.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
//   free_queue.cpp QueueFree: hands an object to the deferred free queue
#include "recomp/context.h"

namespace game {
GAME_FUNC(func_800CBD70);  // (queue): load queue set-up
GAME_FUNC(ProcessAssetLoadQueue);  // (queue, flag): nothing queued yet
GAME_FUNC(func_800CC0C0);  // (queue): free queue set-up
GAME_FUNC(func_800CC1B4);  // (queue): nothing to free yet
GAME_FUNC(QueueFree);  // (queue, address of the object word, u16 kind, u16 frames)

namespace queues {
// Deferred free queue: 8-byte entries {object, u16 kind, u16 frames}, the u16 count at +0x800.
inline constexpr uint32_t free_count = 0x800;
inline constexpr uint32_t free_capacity = 255;
inline constexpr uint32_t free_kinds = 9;
}  // namespace queues
}  // namespace game
