/*
 * Ends the process with status 1 after reporting why; none of these functions returns to its
 * caller. Each prints and flushes its message before calling end_process.
 */
#include "recomp/fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "recomp/errors.h"

namespace recomp {

void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", func, vram, jtbl);
    std::fflush(stdout);
    recomp::end_process(1);
}

void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    std::fflush(stdout);
    recomp::end_process(1);
}

}  // namespace recomp

namespace morva {
namespace {
std::atomic<FatalBoxHook> g_box_hook{nullptr};
}

void set_fatal_box_hook(FatalBoxHook hook) { g_box_hook.store(hook); }

void fatal_error(const char* format, ...) {
    // Longer messages are cut to 1023 characters plus the terminator.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    // Called after the text is printed and flushed, so the message is already out if the hook
    // blocks.
    if (FatalBoxHook hook = g_box_hook.load()) hook("Morva Velmaran", text);
    recomp::end_process(1);
}

void fatal_file_error(const std::filesystem::path& path, std::string_view message) {
    const std::string p = path.string();
    // The view need not end in a null, so its length is passed as the precision.
    std::fprintf(stderr, "%s: %.*s\n", p.c_str(), static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    recomp::end_process(1);
}

}  // namespace morva
