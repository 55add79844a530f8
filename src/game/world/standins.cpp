#include "abi.h"
#include "world/world.h"

namespace game {
GAME_FUNC(func_8001B154) { abi::ret(ctx, 0); }
GAME_FUNC(func_8001C17C) {}
}  // namespace game
