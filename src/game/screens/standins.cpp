#include "abi.h"
#include "screens/screens.h"

namespace game {
GAME_FUNC(func_80082280) { abi::ret(ctx, 3); }
GAME_FUNC(func_80083290) { abi::ret(ctx, 4); }
GAME_FUNC(func_8008335C) { abi::ret(ctx, 0); }
}  // namespace game
