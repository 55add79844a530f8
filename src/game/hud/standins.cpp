#include "abi.h"
#include "hud/hud.h"

namespace game {
GAME_FUNC(func_80026BF0) {}
}  // namespace game
