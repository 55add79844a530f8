#pragma once
#include <string>

// The runtime's reporting helpers and the one way every fatal exit ends the process.
namespace recomp {

// Prints the text and a line break on standard error, then hands it to the host's error
// callback when one is registered (the shell shows a message box).
void show_error_message(const std::string& text);
// "Exiting with exit status '%i'. Function %s, at file %s:%i" on standard error, then ends
// the process with that status.
[[noreturn]] void exit_with_status(const char* file, int line, const char* function, int status);

// Ends the process with `status`, from any thread, while other threads still run: flushes
// every stream, runs the handlers registered with std::at_quick_exit (the shell ends its
// session there) and ends without running the destructors of static objects, which would
// otherwise destroy thread objects under their running threads and end in std::terminate.
// When two threads get here at once, the first ends the process and the second waits for it.
[[noreturn]] void end_process(int status);

using ErrorCallback = void (*)(const char* text);
void set_error_callback(ErrorCallback callback);

}  // namespace recomp
