#include "recomp/mods.h"

#include <algorithm>

#include "recomp/exports.h"
#include "recomp/heap.h"

namespace recomp::mods {

void ModContext::register_game_id(const std::string& mod_game_id) {
    if (std::find(game_ids_.begin(), game_ids_.end(), mod_game_id) == game_ids_.end())
        game_ids_.push_back(mod_game_id);
}

std::vector<ModOpenErrorDetails> ModContext::scan_mod_folder(const std::filesystem::path&) { return {}; }
void ModContext::finish_scan() {}
void ModContext::set_mod_list_path(const std::filesystem::path& path) { mod_list_path_ = path; }
void ModContext::set_config_folder(const std::filesystem::path& path) { config_folder_ = path; }
void ModContext::set_game_mode(const std::string& game_mode_id) { game_mode_ = game_mode_id; }

std::vector<ModLoadErrorDetails> ModContext::load_mods(const GameEntry&, uint8_t*, uint32_t, uint32_t& code_size) {
    code_size = 0;
    return {};
}

std::optional<ModDetails> ModContext::find_mod_details(const std::string&) const { return std::nullopt; }
std::vector<ModDetails> ModContext::game_mode_mods(const std::string&) const { return {}; }
bool ModContext::is_enabled(const ModDetails&) const { return false; }
bool ModContext::is_auto_enabled(const ModDetails&) const { return false; }

std::string ModContext::display_name(std::size_t) const { return {}; }
std::filesystem::path ModContext::mod_path(std::size_t) const { return {}; }
UnmetImport ModContext::unmet_import(std::size_t, std::size_t) const { return {}; }
DependencyState ModContext::dependency_state(std::size_t, const std::string&) const {
    return DependencyState::Missing;
}
ConfigValue ModContext::config_value(std::size_t, const std::string&) const { return {}; }
Version ModContext::mod_version(std::size_t) const { return {}; }
std::string ModContext::mod_id(std::size_t) const { return {}; }

ModContext& mod_context() {
    static ModContext context;
    return context;
}

std::mutex& mod_context_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::string mod_load_error_text(int32_t code) { return code == 0 ? "Good" : "Unknown error"; }
std::string mod_open_error_text(int32_t code) { return code == 0 ? "Good" : "Unknown error"; }

void register_heap_exports() {
    register_mod_export("recomp_alloc", game::recomp_alloc);
    register_mod_export("recomp_free", game::recomp_free);
}
void register_config_exports() {}
void register_hook_return_exports() {}

void register_mod_game_id(const std::string& mod_game_id) {
    std::lock_guard lock(mod_context_mutex());
    mod_context().register_game_id(mod_game_id);
}

std::vector<std::string> registered_mod_game_ids() {
    std::lock_guard lock(mod_context_mutex());
    return mod_context().game_ids();
}

}  // namespace recomp::mods
