#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Replaces `target` with `data` without ever leaving a partly written file: the bytes go to
// the sibling `target` + ".tmp", which is flushed to disk and renamed over the target.
// On failure the target is untouched, the temporary file is removed, and false is returned
// with a one-line reason in `error` (when given).
bool write_file_atomic(const std::filesystem::path& target, std::string_view data, std::string* error = nullptr);

} // namespace platform
