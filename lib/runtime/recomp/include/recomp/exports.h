#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "recomp/context.h"
#include "recomp/mods.h"

// The functions mods import by name: plain exports, and exports that also receive the
// importing mod's index. Both tables are filled in start_runtime before any reader exists
// and only read afterwards; registering a known name again is ignored.
namespace recomp {

using ModIndexFunction = void (*)(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index);

void register_mod_export(const std::string& name, GameFunction function);
void register_mod_index_export(const std::string& name, ModIndexFunction function);
// Exact, case-sensitive lookup; nullptr when absent.
GameFunction find_mod_export(const std::string& name);
ModIndexFunction find_mod_index_export(const std::string& name);
// Empties both tables (a new runtime in the same process: tests).
void clear_mod_exports();

// Queries of the mod context for the exports, each under the mod-context mutex.
std::string get_mod_display_name(std::size_t mod_index);
std::filesystem::path get_mod_path(std::size_t mod_index);
mods::UnmetImport get_unmet_import(std::size_t mod_index, std::size_t import_index);
mods::DependencyStatus get_dependency_state(std::size_t mod_index, const std::string& dependency_id);
mods::ConfigValue get_mod_config_value(std::size_t mod_index, const std::string& option_id);
Version get_mod_version(std::size_t mod_index);
std::string get_mod_id(std::size_t mod_index);
bool is_mod_auto_enabled(const std::string& mod_id);

}  // namespace recomp
