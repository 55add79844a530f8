#include "abi.h"
#include "screens/screens.h"

namespace game {
GAME_FUNC(func_80043958) {}
}  // namespace game
