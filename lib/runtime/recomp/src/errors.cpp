#include "recomp/errors.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace recomp {
namespace {
std::atomic<ErrorCallback> g_error_callback{nullptr};
std::atomic<bool> g_process_ending{false};
thread_local bool t_this_thread_ending = false;

// Runs last among the quick-exit handlers (they run in reverse order of registration): what
// the others printed reaches the log too.
const int g_final_flush = std::at_quick_exit([] { std::fflush(nullptr); });
}  // namespace

void set_error_callback(ErrorCallback callback) { g_error_callback.store(callback); }

void show_error_message(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (ErrorCallback cb = g_error_callback.load()) cb(text.c_str());
}

void end_process(int status) {
    (void)g_final_flush;
    std::fflush(nullptr);
    if (t_this_thread_ending) std::_Exit(status);  // a handler itself ended up here: nothing more to run
    t_this_thread_ending = true;
    if (g_process_ending.exchange(true)) {
        // Another thread is already ending the process; its end is this thread's too.
        for (;;) pause();
    }
    std::quick_exit(status);
}

void exit_with_status(const char* file, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, file, line);
    end_process(status);
}

}  // namespace recomp
