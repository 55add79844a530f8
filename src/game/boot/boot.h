#pragma once
// The game's start: the entry, the boot routine, the idle thread that sets up every other
// game service, and the shared body of the game's many return-0 functions.
//   entry.cpp   GameBootEntry, BootMain, GetGameEntryVram, ReturnZero
//   idle.cpp    IdleThreadMain
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace boot {
inline constexpr uint32_t program_size = 0xF0AA0;
inline constexpr uint32_t asset_directory = 0xB1F89C10, asset_data = 0xB00E7220;

}  // namespace boot

GAME_FUNC(GameBootEntry);
GAME_FUNC(BootMain);
GAME_FUNC(IdleThreadMain);
GAME_FUNC(ReturnZero);
// The entry's console address as the shell stores it: 0xFFFFFFFF80000400.
uint64_t GetGameEntryVram();

}  // namespace game
