#pragma once
#include <filesystem>
#include <string>

// After a run that ran out of graphics memory, the next start lowers one graphics setting.
namespace morva {

// Reads logs/previous-run.log once (remembered by its size and time in
// logs/graphics-fallback.txt) and, when it holds the allocator's out-of-memory line, lowers
// one setting and saves it. Returns the text of what was done, or "" when nothing was.
std::string apply_graphics_fallback(const std::filesystem::path& logs_folder);

}  // namespace morva
