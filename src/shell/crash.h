#pragma once
#include <string>
#include <vector>

#include "problem_report.h"

// Crash handling: a fault on any thread writes a crash note (game-crash.txt and the session
// log), makes a problem report, tells the player where it is and ends with exit code 1.
namespace morva {

// Installs handlers (on their own stack) for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT and a
// terminate handler. Call after set_report_paths and settings::load.
void install_crash_filter();
// Report, message, end of session, box, exit code 1. Never returns.
[[noreturn]] void report_crash_and_exit(const std::string& reason, const std::vector<ReportFile>& extra);
// The text the player is shown; an empty path means no report could be written.
std::string crash_message(const std::string& report_path);

// Shows the crash box (the window layer installs an SDL box; without one nothing is shown).
using CrashBoxHook = void (*)(const char* text);
void set_crash_box_hook(CrashBoxHook hook);
void show_crash_box(const std::string& text);

// Set in the environment of the report process a crash starts: it writes its lines at the end
// of the crashed run's log (moving no log), writes the report, prints the message to the
// player and shows the crash box (the crashed process cannot safely do any of that).
inline constexpr const char* crash_box_variable = "MORVA_CRASH_BOX";

// Tests: the program a crash starts for its report instead of this executable.
void set_crash_report_program_for_test(const std::string& program);

}  // namespace morva
