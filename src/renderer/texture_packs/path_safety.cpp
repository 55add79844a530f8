/*
 * Converts between UTF-8 and paths and tests, on the text alone and without touching the disk,
 * whether a path stays below a root.
 */
#include "texture_packs/path_safety.h"

namespace Prism {

std::filesystem::path pathFromUtf8(std::string_view text) {
    // Going through char8_t makes the library read the bytes as UTF-8.
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool isSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
        return false;
    }
    if (path.size() >= 2 && path[1] == ':') {
        return false;
    }
    size_t start = 0;
    // Compares whole segments: "a/../b" is refused, while "a..b" passes.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            slash = path.size();
        }
        if (path.substr(start, slash - start) == "..") {
            return false;
        }
        start = slash + 1;
    }
    return true;
}

bool isWithinRoot(const std::filesystem::path& path, const std::filesystem::path& root) {
    // "/p/q" against "/p" gives "q", "/p" itself gives ".", and "/x" gives "../x", which is
    // outside. An empty result means no relative path exists.
    std::filesystem::path relative = path.lexically_relative(root);
    if (relative.empty()) {
        return false;
    }
    return *relative.begin() != "..";
}

}  // namespace Prism
