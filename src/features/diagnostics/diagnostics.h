#pragma once
// Diagnostics of the edition.
//   crash_check.cpp   morva_crash_check, the body of the game's Crash::ManualCrash
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recomp/context.h"

namespace game {
// The game's own crash check: writes the crash line and ends the program with exit code 1.
[[noreturn]] GAME_FUNC(morva_crash_check);
}  // namespace game

namespace morva {
// Makes morva_crash_check the check Crash::ManualCrash hands over to.
void install_crash_check();
}  // namespace morva
