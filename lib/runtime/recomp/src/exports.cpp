/*
 * Keeps two separate tables from export name to native function, and answers questions about mods
 * by passing them to the shared mod context. The tables are filled by registration, read by the
 * find functions and emptied together; they take no lock, so changes to them must not overlap with
 * lookups. The mod queries do lock: each runs as a lambda inside one helper that holds the
 * context's mutex for just that call.
 */
#include "recomp/exports.h"

#include <unordered_map>

namespace recomp {
namespace {

// Built on first use, so registering from another file's static initialiser works whatever the
// initialisation order.
std::unordered_map<std::string, GameFunction>& plain_exports() {
    static std::unordered_map<std::string, GameFunction> table;
    return table;
}
std::unordered_map<std::string, ModIndexFunction>& index_exports() {
    static std::unordered_map<std::string, ModIndexFunction> table;
    return table;
}

// The plain auto return type makes the result a value, so nothing handed back refers into the
// context after the lock is released.
template <typename F>
auto locked(F&& f) {
    std::lock_guard lock(mods::mod_context_mutex());
    return f(mods::mod_context());
}

}  // namespace

// The first registration of a name wins: emplace leaves an existing entry as it is.
void register_mod_export(const std::string& name, GameFunction function) { plain_exports().emplace(name, function); }

void register_mod_index_export(const std::string& name, ModIndexFunction function) {
    index_exports().emplace(name, function);
}

GameFunction find_mod_export(const std::string& name) {
    auto it = plain_exports().find(name);
    return it == plain_exports().end() ? nullptr : it->second;
}

ModIndexFunction find_mod_index_export(const std::string& name) {
    auto it = index_exports().find(name);
    return it == index_exports().end() ? nullptr : it->second;
}

void clear_mod_exports() {
    plain_exports().clear();
    index_exports().clear();
}

std::string get_mod_display_name(std::size_t i) {
    return locked([&](mods::ModContext& c) { return c.get_mod_display_name(i); });
}
std::filesystem::path get_mod_path(std::size_t i) {
    return locked([&](mods::ModContext& c) { return c.get_mod_path(i); });
}
mods::UnmetImport get_unmet_import(std::size_t i, std::size_t import_index) {
    return locked([&](mods::ModContext& c) { return c.get_mod_import_info(i, import_index); });
}
mods::DependencyStatus get_dependency_state(std::size_t i, const std::string& dependency_id) {
    return locked([&](mods::ModContext& c) { return c.get_dependency_status(i, dependency_id); });
}
mods::ConfigValue get_mod_config_value(std::size_t i, const std::string& option_id) {
    return locked([&](mods::ModContext& c) { return c.get_mod_config_value(i, option_id); });
}
Version get_mod_version(std::size_t i) {
    return locked([&](mods::ModContext& c) { return c.get_mod_version(i); });
}
std::string get_mod_id(std::size_t i) {
    return locked([&](mods::ModContext& c) { return c.get_mod_id(i); });
}
bool is_mod_auto_enabled(const std::string& mod_id) {
    return locked([&](mods::ModContext& c) { return c.is_mod_auto_enabled(mod_id); });
}

}  // namespace recomp
