// The mod context: registry of content and container types and mod game ids, the opened mods
// and their enabled state, queries by index and by id, and load_mod.
#include "recomp/mods.h"

#include <algorithm>

#include "recomp/exports.h"
#include "recomp/heap.h"
#include "recomp/runtime.h"

namespace recomp::mods {

// Ids in the content list index registered_types. The loop below reads the member content_types,
// because the parameter with the trailing underscore has already been moved from.
ModHandle::ModHandle(ModManifest manifest_, config::Config config_, std::vector<std::size_t> game_indices_,
                     std::vector<ModContentTypeId> content_types_, std::vector<uint8_t> thumbnail_,
                     const std::vector<ModContentType>& registered_types)
    : manifest(std::move(manifest_)),
      config(std::move(config_)),
      content_types(std::move(content_types_)),
      thumbnail(std::move(thumbnail_)),
      game_indices(std::move(game_indices_)) {
    // One type that forbids toggling at run time is enough to forbid it for the whole mod.
    for (ModContentTypeId id : content_types)
        if (!registered_types[id].allow_runtime_toggle) runtime_toggleable = false;
}

// The id is the type's position in the list, so entries must not be removed or reordered once ids
// have been handed out.
ModContentTypeId ModContext::register_content_type(const ModContentType& type) {
    content_types_.push_back(type);
    return content_types_.size() - 1;
}

// Returns false, registering nothing, for an unknown content type id, an extension containing a
// dot, or one already registered. The dot is added here, so "zip" is stored as ".zip". "tar.gz"
// could never match, because a path's extension is just its last part, ".gz".
bool ModContext::register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& supported,
                                         bool requires_manifest) {
    for (ModContentTypeId id : supported)
        if (id >= content_types_.size()) return false;
    if (extension.find('.') != std::string::npos) return false;
    return container_types_.try_emplace("." + extension, ModContainerType{supported, requires_manifest}).second;
}

// The index is the number of ids registered before: 0 for the first, 1 for the second. Registering
// an id again keeps its old index, which matters because opened mods store these indices.
void ModContext::register_mod_game_id(const std::string& mod_game_id) {
    mod_game_ids_.try_emplace(mod_game_id, mod_game_ids_.size());
}

std::vector<std::string> ModContext::mod_game_ids() const {
    // Indices run from 0 without gaps, so each id has its own place and the result is in order of
    // registration, whatever the map's order.
    std::vector<std::string> ids(mod_game_ids_.size());
    for (const auto& [id, index] : mod_game_ids_) ids[index] = id;
    return ids;
}

void ModContext::set_mods_config_path(const std::filesystem::path& path) {
    std::lock_guard lock(opened_mods_mutex_);  // the worker reads it
    mods_config_path_ = path;
}
std::filesystem::path ModContext::mods_config_path() const {
    std::lock_guard lock(opened_mods_mutex_);
    return mods_config_path_;
}

void ModContext::set_mod_config_directory(const std::filesystem::path& path) { mod_config_directory_ = path; }

// The queued item carries no value; the mode itself is kept in the member, so it has to be stored
// first. The inner block releases the lock before queue_config_item is called.
void ModContext::set_latest_game_mode(const std::string& game_mode) {
    {
        std::lock_guard lock(opened_mods_mutex_);
        latest_game_mode_ = game_mode;
    }
    queue_config_item(ModConfigSetLatestGamemode{});
}

// Returns a copy made under the lock, so the caller's string does not change with a later set.
std::string ModContext::latest_game_mode() const {
    std::lock_guard lock(opened_mods_mutex_);
    return latest_game_mode_;
}

// The order lists and the id map hold indices into opened_mods_, so they are emptied together with
// it under one lock; a leftover index would point at nothing or at another mod.
void ModContext::close_mods() {
    std::lock_guard lock(opened_mods_mutex_);
    opened_mods_by_id_.clear();
    opened_mods_.clear();
    opened_mods_order_.clear();
    mod_order_index_.clear();
    mod_ids_.clear();
    enabled_mods_.clear();
    auto_enabled_mods_.clear();
}

void ModContext::add_opened_mod(ModManifest&& manifest, config::Config&& config,
                                std::vector<std::size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
                                std::vector<uint8_t>&& thumbnail) {
    std::lock_guard lock(opened_mods_mutex_);
    // The new mod's index is the size before it is added. The same value goes into the id map and
    // the order list.
    const std::size_t index = opened_mods_.size();
    // Reads manifest.id, so it has to stay ahead of the emplace below, which moves the manifest
    // away.
    opened_mods_by_id_.try_emplace(manifest.id, index);
    opened_mods_.emplace_back(std::move(manifest), std::move(config), std::move(game_indices),
                              std::move(content_types), std::move(thumbnail), content_types_);
    opened_mods_order_.push_back(index);
}

// An id that is not opened is ignored, and enabling a mod twice does nothing the second time.
// Explicitly enabled mods and those pulled in as dependencies are kept in separate sets, and one
// id may be in both.
void ModContext::enable_mod(const std::string& mod_id) {
    std::lock_guard lock(opened_mods_mutex_);
    if (!opened_mods_by_id_.count(mod_id)) return;
    if (!enabled_mods_.insert(mod_id).second) return;
    // Every required dependency, transitively, is enabled with it, also one that is not
    // present. An id is pushed only when first inserted, so cycles end.
    std::vector<std::string> stack{mod_id};
    while (!stack.empty()) {
        const std::string id = std::move(stack.back());
        stack.pop_back();
        auto found = opened_mods_by_id_.find(id);
        // A dependency that is not opened stays marked as auto-enabled, but it has no manifest
        // here to follow further.
        if (found == opened_mods_by_id_.end()) continue;
        // If A needs B and B needs A and C, B is pushed first, then A and C. When A is popped
        // again, B is already in the set and nothing more is pushed.
        for (const ModDependency& dependency : opened_mods_[found->second].manifest.dependencies)
            if (!dependency.optional && auto_enabled_mods_.insert(dependency.mod_id).second)
                stack.push_back(dependency.mod_id);
    }
}

bool ModContext::is_mod_enabled(const std::string& mod_id) const {
    std::lock_guard lock(opened_mods_mutex_);
    return enabled_mods_.count(mod_id) != 0;
}

// True for required dependencies of a mod that was enabled, whether or not they are opened
// themselves.
bool ModContext::is_mod_auto_enabled(const std::string& mod_id) const {
    std::lock_guard lock(opened_mods_mutex_);
    return auto_enabled_mods_.count(mod_id) != 0;
}

// Checks the version, then runs the enable callbacks of the mod's content types in the order of
// its list. On failure error_param holds the version the mod asks for and no callback has run.
ModLoadError ModContext::load_mod(ModHandle& mod, std::string& error_param) {
    mod.section_load_addresses.clear();
    // Only a minimum above the runtime's version fails; an equal one passes.
    if (compare_versions(mod.manifest.minimum_recomp_version, get_runtime_version()) > 0) {
        error_param = version_to_text(mod.manifest.minimum_recomp_version);
        return ModLoadError::MinimumRecompVersionNotMet;
    }
    for (ModContentTypeId id : mod.content_types)
        if (content_types_[id].on_enabled) content_types_[id].on_enabled(*this, mod);
    return ModLoadError::Good;
}

// Has the shape in which load_mod calls on_enabled. It looks the mod up in loaded_mods_by_id_, so
// that map must be filled before; a mod missing from it is not added to the code mods.
void on_code_mod_enabled(ModContext& context, const ModHandle& mod) {
    auto found = context.loaded_mods_by_id_.find(mod.manifest.id);
    if (found != context.loaded_mods_by_id_.end()) context.loaded_code_mods_.push_back(found->second);
}

// Fills loaded_mods_by_id_ without loading anything; ids that are not opened are left out. The
// list of code mods starts empty and is filled by on_code_mod_enabled.
void ModContext::set_loaded_mods_for_test(const std::vector<std::string>& mod_ids) {
    loaded_mods_by_id_.clear();
    loaded_code_mods_.clear();
    for (const std::string& id : mod_ids) {
        auto found = opened_mods_by_id_.find(id);
        if (found != opened_mods_by_id_.end()) loaded_mods_by_id_[id] = found->second;
    }
}

// This and the getters below answer an index out of range with an empty or default value instead
// of failing.
std::string ModContext::get_mod_id(std::size_t i) const {
    return i < opened_mods_.size() ? opened_mods_[i].manifest.id : std::string();
}
std::string ModContext::get_mod_display_name(std::size_t i) const {
    return i < opened_mods_.size() ? opened_mods_[i].manifest.display_name : std::string();
}
Version ModContext::get_mod_version(std::size_t i) const {
    return i < opened_mods_.size() ? opened_mods_[i].manifest.version : Version{};
}
std::filesystem::path ModContext::get_mod_path(std::size_t i) const {
    return i < opened_mods_.size() ? opened_mods_[i].manifest.mod_root_path : std::filesystem::path();
}
// The import records come from a code mod's symbol file, which is read when mods load.


DependencyStatus ModContext::get_dependency_status(std::size_t i, const std::string& dependency_id) const {
    if (i >= opened_mods_.size()) return DependencyStatus::NotADependency;
    const ModManifest& manifest = opened_mods_[i].manifest;
    // Maps the id to a position in manifest.dependencies, where the required version is read
    // further down.
    auto entry = manifest.dependencies_by_id.find(dependency_id);
    if (entry == manifest.dependencies_by_id.end()) return DependencyStatus::NotADependency;
    // Looks among loaded mods, so a dependency that is opened but not loaded counts as NotLoaded.
    auto loaded = loaded_mods_by_id_.find(dependency_id);
    if (loaded == loaded_mods_by_id_.end()) return DependencyStatus::NotLoaded;
    const Version& required = manifest.dependencies[entry->second].version;
    const Version& have = opened_mods_[loaded->second].manifest.version;
    // With 1.2.0 required, 1.1.9 is TooOld, while 1.2.0 and anything above it is Met.
    return compare_versions(have, required) < 0 ? DependencyStatus::TooOld : DependencyStatus::Met;
}

// The largest size_t value stands for a mod without a place in the order.
std::size_t ModContext::get_mod_order_index(std::size_t i) const {
    return i < mod_order_index_.size() ? mod_order_index_[i] : static_cast<std::size_t>(-1);
}

ConfigValue ModContext::get_mod_config_value(std::size_t i, const std::string& option_id) const {
    if (i >= opened_mods_.size()) return {};
    // Option values have a mutex of their own, apart from the one for the list of opened mods.
    std::lock_guard lock(mod_config_storage_mutex_);
    return opened_mods_[i].config.get_option_value(option_id);
}

ModDetails ModContext::get_details(const ModHandle& mod) const {
    const ModManifest& m = mod.manifest;
    // The values are matched to the fields of ModDetails by position, so a change of order there
    // has to be repeated here.
    return {m.id,      m.display_name, m.description, m.short_description, m.version, m.authors, m.dependencies,
            mod.runtime_toggleable, m.enabled_by_default, m.custom_gamemode};
}

std::optional<ModDetails> ModContext::get_details_for_mod(const std::string& mod_id) const {
    auto found = opened_mods_by_id_.find(mod_id);
    if (found == opened_mods_by_id_.end()) return std::nullopt;
    return get_details(opened_mods_[found->second]);
}

// An empty id selects the mods of all games, while an unregistered one gives an empty list. The
// result follows opened_mods_order_, not the order of opening.
std::vector<ModDetails> ModContext::get_all_mod_details(const std::string& mod_game_id) const {
    std::optional<std::size_t> game_index;
    if (!mod_game_id.empty()) {
        auto found = mod_game_ids_.find(mod_game_id);
        if (found == mod_game_ids_.end()) return {};
        game_index = found->second;
    }
    std::vector<ModDetails> details;
    for (std::size_t i : opened_mods_order_) {
        const ModHandle& mod = opened_mods_[i];
        if (!game_index || std::find(mod.game_indices.begin(), mod.game_indices.end(), *game_index) !=
                               mod.game_indices.end())
            details.push_back(get_details(mod));
    }
    return details;
}

// The functions at the end of the file take mod_context_mutex before they use this object.
ModContext& mod_context() {
    // Made on first use and ended at exit, which stops its save worker.
    static ModContext context;
    return context;
}

// A plain mutex, not a recursive one: a thread that holds it must not call a function that locks
// it again, such as register_mod_game_id below.
std::mutex& mod_context_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Takes the raw integer kept in error details. A value outside the enumeration matches no case and
// ends at "Unknown error".
std::string mod_load_error_text(int32_t code) {
    switch (static_cast<ModLoadError>(code)) {
        case ModLoadError::Good: return "Good";
        case ModLoadError::InvalidGame: return "Invalid game";
        case ModLoadError::MinimumRecompVersionNotMet: return "Mod requires a newer version of this project";
        case ModLoadError::MissingDependency: return "Missing dependency";
        case ModLoadError::WrongDependencyVersion: return "Wrong dependency version";
        case ModLoadError::FailedToLoadCode: return "Failed to load mod code";
        case ModLoadError::RomPatchConflict: return "ROM patch mod conflict";
        case ModLoadError::FailedToLoadPatch: return "Invalid ROM patch";
    }
    return "Unknown error";
}

void register_heap_exports() {
    register_mod_export("recomp_alloc", game::recomp_alloc);
    register_mod_export("recomp_free", game::recomp_free);
}

void register_mod_game_id(const std::string& mod_game_id) {
    std::lock_guard lock(mod_context_mutex());
    mod_context().register_mod_game_id(mod_game_id);
}

// The list is built as a copy while the lock is held, so the caller can read it without the lock.
std::vector<std::string> registered_mod_game_ids() {
    std::lock_guard lock(mod_context_mutex());
    return mod_context().mod_game_ids();
}

}  // namespace recomp::mods
