/*
 * Finds the user's home, data and configuration folders and the path of the running program. The
 * environment comes first, then a default; an empty optional or path means nothing was found, and
 * no folder is created or checked for existence.
 */
#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace fs = std::filesystem;

std::optional<fs::path> home_folder() {
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
    return std::nullopt;
}

namespace {
std::optional<fs::path> xdg(const char* var, const char* fallback) {
    // A relative value is ignored as if the variable were unset.
    if (const char* v = std::getenv(var); v && *v && fs::path(v).is_absolute()) return fs::path(v);
    if (auto home = home_folder()) return *home / fallback;
    return std::nullopt;
}
}  // namespace

std::optional<fs::path> data_home() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> config_home() { return xdg("XDG_CONFIG_HOME", ".config"); }

fs::path executable_path() {
    // Grow the buffer until the link fits, so long paths come back whole.
    std::vector<char> buf(260);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink cuts without an error, so a result that fills the buffer, 260 of 260, may be
        // incomplete and is read again with 520.
        if (static_cast<std::size_t>(n) < buf.size()) return fs::path(std::string(buf.data(), static_cast<std::size_t>(n)));
        buf.resize(buf.size() * 2);
    }
}

}  // namespace platform
