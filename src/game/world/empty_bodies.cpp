// The game's one empty function: about ninety console addresses share this body, which takes
// any arguments and does nothing.
#include "recomp/context.h"

namespace game {
GAME_FUNC(func_8000A234) {}
}  // namespace game
