#pragma once
#include <string>

// The runtime's two reporting helpers.
namespace recomp {

// Prints the text and a line break on standard error, then hands it to the host's error
// callback when one is registered (the shell shows a message box).
void show_error_message(const std::string& text);
// "Exiting with exit status '%i'. Function %s, at file %s:%i" on standard error, then ends
// the process with that status.
[[noreturn]] void exit_with_status(const char* file, int line, const char* function, int status);

using ErrorCallback = void (*)(const char* text);
void set_error_callback(ErrorCallback callback);

}  // namespace recomp
