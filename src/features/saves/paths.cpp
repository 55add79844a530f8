#include <mutex>

#include "saves.h"

namespace {
std::mutex g_pictures_mutex;
std::filesystem::path g_pictures;
}  // namespace

void morva_pictures_set_path(const std::filesystem::path& folder) {
    std::lock_guard lock(g_pictures_mutex);
    g_pictures = folder;
}

std::filesystem::path morva_pictures_path() {
    std::lock_guard lock(g_pictures_mutex);
    return g_pictures;
}
