#pragma once
// Pack paths come from outside (archive entry names, database entries, links on disk).
// These checks keep every one of them inside the pack's root.
#include <filesystem>
#include <string>
#include <string_view>

namespace Prism {

// UTF-8 text <-> file-system path.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

// True for a relative path with '/' separators that names something below the root: not
// empty, no leading '/', no drive prefix, no NUL, no '..' segment.
bool isSafeRelativePath(std::string_view path);

// True when `path` (already canonical) is `root` (canonical) or lies below it.
bool isWithinRoot(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace Prism
