#include "abi.h"
#include "world/world.h"

namespace game {
GAME_FUNC(func_8001C17C) {}
}  // namespace game
