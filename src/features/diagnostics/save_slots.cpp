/*
 * Remembers the folder and stem of the current save path under a mutex and builds the names of
 * neighbouring files from them.
 */
#include <mutex>

#include "diagnostics.h"

namespace {
std::mutex g_mutex;
std::filesystem::path g_folder;
std::string g_stem;
}  // namespace

void morva_saves_set_path(const std::filesystem::path& pak_path) {
    std::lock_guard lock(g_mutex);
    g_folder = pak_path.parent_path();
    g_stem = pak_path.stem().string();
}

// With game.sav set, the suffix "-2.sav" gives game-2.sav in the same folder.
std::filesystem::path morva_save_slot_path(const char* suffix) {
    std::lock_guard lock(g_mutex);
    return g_folder / (g_stem + suffix);
}
