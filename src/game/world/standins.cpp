#include "abi.h"
#include "world/world.h"

namespace game {
GAME_FUNC(func_8001B154) { abi::ret(ctx, 0); }
GAME_FUNC(func_8001C17C) {}
GAME_FUNC(func_8001F330) { abi::ret(ctx, 1); }
}  // namespace game
