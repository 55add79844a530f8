#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "recomp/mod_manifest.h"

// A mod's options: the schema its mod.json declares, their current values, the options other
// options disable or hide, and the storage file mod_config/<mod id>.json that keeps the values
// between runs.
namespace recomp::config {

using mods::ConfigValue;
using mods::ModOpenError;

enum class ConfigOptionType : uint8_t { Enum = 1, Number = 2, String = 3, Bool = 4 };

struct ConfigEnumChoice {
    uint32_t value = 0;  // position in the option's "options" array
    std::string key;
    std::string name;
};

struct ConfigOptionEnum {
    std::vector<ConfigEnumChoice> choices;
    uint32_t default_index = 0;
};

struct ConfigOptionNumber {
    double min = 0;
    double max = 0;
    double step = 0;
    int32_t precision = 0;
    bool percent = false;
    double default_value = 0;
};

struct ConfigOptionString {
    std::string default_value;
};

struct ConfigOptionBool {
    bool default_value = false;
};

struct ConfigOption {
    std::string id;
    std::string name;
    std::string description;
    ConfigOptionType type = ConfigOptionType::Enum;
    std::variant<ConfigOptionEnum, ConfigOptionNumber, ConfigOptionString, ConfigOptionBool> variant;
};

// One for disabling, one for hiding: which options depend on an option, and for which of its
// values each dependent option is disabled (or hidden).
struct ConfigOptionDependencies {
    std::unordered_map<std::size_t, std::unordered_set<std::size_t>> dependents;
    std::unordered_map<std::size_t, std::vector<ConfigValue>> matches_by_option;
};

struct ConfigSchema {
    std::vector<ConfigOption> options;                          // mod.json order
    std::unordered_map<std::string, std::size_t> options_by_id;  // a repeated id maps to the later option
    ConfigOptionDependencies disable_dependencies;
    ConfigOptionDependencies hide_dependencies;
};

class Config {
public:
    std::string name = "Mod Config";
    std::string id;
    std::string file_name;
    std::string mod_version;
    ConfigSchema schema;
    std::unordered_map<std::string, ConfigValue> values;
    std::unordered_set<std::size_t> disabled_options;
    std::unordered_set<std::size_t> hidden_options;

    // Sets the id and names the storage file after it (the id was checked when the mod
    // was opened: it holds no separator and is no "." or "..").
    void set_mod_id(const std::string& mod_id);
    void set_mod_version(const std::string& version_text);
    void add_option(ConfigOption option);
    ConfigValue get_option_default_value(const std::string& option_id) const;
    ConfigValue get_option_value(const std::string& option_id) const;
    void evaluate_option_dependencies(std::size_t option_index);
    bool is_option_disabled(std::size_t option_index) const;
    bool is_option_hidden(std::size_t option_index) const;

    // The storage document: mod id, versions and every option's value in schema order.
    nlohmann::json to_json() const;
    // Writes the document to the storage file, keeping the previous file as ".bak".
    bool write_storage(const nlohmann::json& document) const;
    // Reads the storage file (or its ".bak" copy when the file cannot be read or parsed).
    // True also when neither exists; false only when `validator` refuses the document read.
    bool load(const std::function<bool(const nlohmann::json&)>& validator);

    // mod_config/<file_name> in the runtime's configuration folder.
    std::filesystem::path storage_path() const;
};

// Parses one element of config_schema's "options" and adds it; the error parameter names the
// member at fault.
ModOpenError parse_config_option(const nlohmann::json& option, Config& config, std::string& error_param);
// Records the element's "disabled_from" and "hidden_from" (0, 18 or 19).
ModOpenError check_config_option_dependencies(const nlohmann::json& option, Config& config);
// Loads the stored values when the storage file names this mod and holds a "storage" object.
bool parse_mod_config_storage(const std::string& mod_id, Config& config);

}  // namespace recomp::config
