#pragma once
// Diagnostics of the edition.
//   crash_check.cpp   morva_crash_check, the body of the game's Crash::ManualCrash
//   pause_report.cpp  report_problem_from_pause: a problem report from the pause menu
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "recomp/context.h"

namespace game {
// The game's own crash check: writes the crash line and ends the program with exit code 1.
[[noreturn]] GAME_FUNC(morva_crash_check);
// The pause menu's "report a problem" row: the shell's report with the current save's picture
// ("screen.jpg") and, outside a fight with a game loaded, a save of this moment
// ("saves/this-moment.sav"); a notice and a menu sound say whether it was written.
GAME_FUNC(report_problem_from_pause);
}  // namespace game

namespace morva {
// Makes morva_crash_check the check Crash::ManualCrash hands over to.
void install_crash_check();
}  // namespace morva
