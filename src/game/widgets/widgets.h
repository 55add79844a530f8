#pragma once
// Fonts and widgets.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
//   dialogue.h     the dialogue engine (dialogue_tree.cpp, dialogue_commands.cpp,
//                  dialogue_walk.cpp)
//   sort.h         the game's array sort (sort.cpp)
#include "recomp/context.h"

namespace game {
GAME_FUNC(func_800AA2EC);  // (font, u8 sheets): font set-up
GAME_FUNC(func_800AA474);  // (font, image id, columns, rows): adds no sheet yet
GAME_FUNC(FontSelectSheet);  // (font, image id)
GAME_FUNC(WidgetListInit);  // (list, font)
}  // namespace game
