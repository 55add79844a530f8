#pragma once
// 64-bit integer division of the console libraries: operands in two argument words each
// (high word first), the result in v0 (high) and v1 (low). A zero divisor ends the program
// at the routine's break trap.
//   divide.cpp   __udivdi3, __divdi3, __umoddi3
#include "recomp/context.h"

namespace game {
GAME_FUNC(__udivdi3);
GAME_FUNC(__divdi3);
GAME_FUNC(__umoddi3);
}  // namespace game
