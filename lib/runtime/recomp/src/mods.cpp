#include "recomp/mods.h"

#include <algorithm>
#include <mutex>

namespace recomp::mods {
namespace {
std::mutex g_mod_context_mutex;
std::vector<std::string> g_mod_game_ids;
}

void register_mod_game_id(const std::string& mod_game_id) {
    std::lock_guard lock(g_mod_context_mutex);
    if (std::find(g_mod_game_ids.begin(), g_mod_game_ids.end(), mod_game_id) == g_mod_game_ids.end())
        g_mod_game_ids.push_back(mod_game_id);
}

std::vector<std::string> registered_mod_game_ids() {
    std::lock_guard lock(g_mod_context_mutex);
    return g_mod_game_ids;
}

}  // namespace recomp::mods
