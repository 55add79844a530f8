/*
 * Answers four card calls with 0xFFFFFFFF straight away, reading no arguments and touching no
 * memory.
 */
#include "abi.h"
#include "libs/pfs/pfs.h"

namespace game {
GAME_FUNC(osPfsDeleteFile) { abi::ret(ctx, 0xFFFFFFFFu); }
GAME_FUNC(osPfsFileState) { abi::ret(ctx, 0xFFFFFFFFu); }
GAME_FUNC(osPfsFreeBlocks) { abi::ret(ctx, 0xFFFFFFFFu); }
GAME_FUNC(osPfsRepairId) { abi::ret(ctx, 0xFFFFFFFFu); }
}  // namespace game
