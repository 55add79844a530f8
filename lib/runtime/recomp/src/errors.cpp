#include "recomp/errors.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace recomp {
namespace {
std::atomic<ErrorCallback> g_error_callback{nullptr};
}

void set_error_callback(ErrorCallback callback) { g_error_callback.store(callback); }

void show_error_message(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (ErrorCallback cb = g_error_callback.load()) cb(text.c_str());
}

void exit_with_status(const char* file, int line, const char* function, int status) {
    std::fprintf(stderr, "Exiting with exit status '%i'. Function %s, at file %s:%i\n", status, function, file, line);
    // Other runtime threads are still running: end without running static destructors.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace recomp
