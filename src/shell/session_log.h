#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/stack.h"

// The session log (every line printed this run, in logs/last-run.log), start milestones and
// stack text.
namespace morva {

// Moves last-run.log to previous-run.log and sends standard output and standard error,
// unbuffered, into a new last-run.log that starts with the header line. When standard error
// is a terminal (the program started from a shell), every line of the log is also copied
// there as it is written; the log file itself stays exactly what was printed.
void start_session_log(const std::filesystem::path& logs_folder, const std::vector<std::string>& arguments);
// For the report process a crash starts: standard output and standard error go on at the end
// of the crashed run's last-run.log, which stays where it is (no move, no header), so that the
// report and the message to the player follow the crash note in that run's own log.
void continue_session_log(const std::filesystem::path& logs_folder);
// Copies to the terminal what the log gained since the last copy (nothing without a terminal
// copy). Async-signal-safe; runs at every end of the process, the crash handler's included.
void flush_terminal_echo();
// The standard output the process started with (before the log took it over), or -1.
int original_stdout_fd();
// "Start: <text> at <ms> ms" counted from the process's creation.
void log_start_milestone(const char* text);
// The header line's text (without the line feed).
std::string session_log_header(const std::vector<std::string>& arguments);

// Stack capture and text (platform/stack.h).
using platform::capture_stack;
using platform::describe_address;
using platform::describe_stack;
using platform::stack_text;

// The current local date and time as "%Y-%m-%d %H:%M:%S".
std::string local_time_text();

}  // namespace morva
