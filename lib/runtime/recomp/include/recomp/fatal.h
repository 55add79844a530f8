#pragma once
#include <cstdint>
#include <filesystem>
#include <string_view>

// Exits that end the process with code 1; none returns.
namespace recomp {
[[noreturn]] void switch_error(const char* func, uint32_t vram, uint32_t jtbl);
[[noreturn]] void do_break(uint32_t vram);
}  // namespace recomp

namespace morva {

// printf-formatted into 1024 bytes (cut to 1023 characters), printed with a line break on
// standard error, then shown in a modal box titled "Morva Velmaran" through the hook the
// shell installs (without one the text is only printed).
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "<path>: <message>" on standard error, no box.
[[noreturn]] void fatal_file_error(const std::filesystem::path& path, std::string_view message);

using FatalBoxHook = void (*)(const char* title, const char* text);
void set_fatal_box_hook(FatalBoxHook hook);

}  // namespace morva
