/*
 * Holds the save-picture folder and the mutex that guards it; the setter and the path getter lock
 * it themselves, so code already holding it reads the folder through the reference accessor.
 */
#include "pictures_local.h"

namespace morva::saves {
namespace {
std::filesystem::path g_picture_folder;
}  // namespace

std::mutex& pictures_mutex() {
    static std::mutex m;
    return m;
}
const std::filesystem::path& pictures_folder_locked() { return g_picture_folder; }

}  // namespace morva::saves

void morva_pictures_set_path(const std::filesystem::path& folder) {
    std::lock_guard lock(morva::saves::pictures_mutex());
    morva::saves::g_picture_folder = folder;
}

std::filesystem::path morva_pictures_path() {
    std::lock_guard lock(morva::saves::pictures_mutex());
    return morva::saves::pictures_folder_locked();
}
