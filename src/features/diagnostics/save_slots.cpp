#include <mutex>

#include "diagnostics.h"

namespace {
std::mutex g_mutex;
std::filesystem::path g_folder;
std::string g_stem;
std::vector<std::string> g_notices;
}  // namespace

void morva_saves_set_path(const std::filesystem::path& pak_path) {
    std::lock_guard lock(g_mutex);
    g_folder = pak_path.parent_path();
    g_stem = pak_path.stem().string();
}

std::filesystem::path morva_save_slot_path(const char* suffix) {
    std::lock_guard lock(g_mutex);
    return g_folder / (g_stem + suffix);
}

void show_startup_notice(const std::string& text) {
    std::lock_guard lock(g_mutex);
    g_notices.push_back(text);
}

std::vector<std::string> take_startup_notices() {
    std::lock_guard lock(g_mutex);
    std::vector<std::string> out;
    out.swap(g_notices);
    return out;
}
