#pragma once
// Cartridge reads through the loader thread.
//   rom_read.cpp   RomRead (for now a direct, waiting copy from the cartridge image)
#include "recomp/context.h"

namespace game {

// (destination, cartridge bus address, length, mode; tag and line on the stack) -> request index
GAME_FUNC(RomRead);

}  // namespace game
