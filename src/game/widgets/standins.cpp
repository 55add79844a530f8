/*
 * Four game functions whose empty bodies leave registers and console memory untouched.
 */
#include "abi.h"
#include "widgets/widgets.h"

namespace game {
GAME_FUNC(func_800AA2EC) {}
GAME_FUNC(func_800AA474) {}
GAME_FUNC(FontSelectSheet) {}
GAME_FUNC(WidgetListInit) {}
}  // namespace game
