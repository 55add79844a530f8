#pragma once
// The serial-interface access lock, the reset-warning step and raw cartridge-interface words.
//   access.cpp   __osSiCreateAccessQueue, __osSiGetAccess, __osSiRelAccess, osAfterPreNMI,
//                osPiRawReadIo, osPiRawWriteIo
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace si {
}

GAME_FUNC(__osSiCreateAccessQueue);
GAME_FUNC(__osSiGetAccess);
GAME_FUNC(__osSiRelAccess);
GAME_FUNC(osAfterPreNMI);   // -> 0
GAME_FUNC(osPiRawReadIo);   // (address, u32* result) -> -1: no cartridge interface here
GAME_FUNC(osPiRawWriteIo);  // (address, value) -> -1: no cartridge interface here

}  // namespace game
