#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "recomp/runtime_config.h"

namespace recomp::config {
class Config;
}

// mod.json: the record it is parsed into, its version and dependency strings, and the result
// codes of opening a mod with their texts.
namespace recomp::mods {

class ModFileHandle;

// The result of opening a mod; the numbers are what the texts and the logs report.
enum class ModOpenError : uint32_t {
    Good = 0,
    DoesNotExist = 1,
    NotAFileOrFolder = 2,
    FileError = 3,
    InvalidZip = 4,
    NoManifest = 5,
    FailedToParseManifest = 6,
    InvalidManifestSchema = 7,
    IncorrectManifestFieldType = 8,
    MissingConfigSchemaField = 9,
    IncorrectConfigSchemaType = 10,
    InvalidConfigSchemaDefault = 11,
    InvalidVersionString = 12,
    InvalidMinimumRecompVersionString = 13,
    InvalidDependencyString = 14,
    MissingManifestField = 15,
    DuplicateMod = 16,
    WrongGame = 17,
    InvalidDisableOptionDependency = 18,
    InvalidHiddenOptionDependency = 19,
    DuplicateEnumStrings = 20,
};

std::string mod_open_error_text(ModOpenError code);

// A configuration option's value: nothing, an enumeration choice's value, a number, a text or
// a flag. The kind of a value that is not None is its option's type.
struct ConfigValue {
    enum class Kind : uint8_t { None = 0, U32 = 1, Double = 2, String = 3, Bool = 4 } kind = Kind::None;
    uint32_t u32 = 0;
    double number = 0;
    std::string text{};
    bool flag = false;
    // Same kind and same content (a NaN number equals nothing).
    bool operator==(const ConfigValue& other) const;
};

struct ModDependency {
    std::string mod_id;
    Version version;  // 0.0.0 when the string names none
    bool optional = false;
};

struct ModNativeLibrary {
    std::string name;
    std::vector<std::string> exports;
};

struct ModManifest {
    std::vector<std::string> game_ids;
    std::string id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    std::vector<ModDependency> dependencies;                     // required, then optional
    std::unordered_map<std::string, std::size_t> dependencies_by_id;  // first position of each id
    Version minimum_recomp_version;
    Version version;
    bool enabled_by_default = true;
    bool custom_gamemode = false;
    std::vector<ModNativeLibrary> native_libraries;

    // Set when the mod is opened: where it came from and the access to its files.
    std::filesystem::path mod_root_path;
    std::unique_ptr<ModFileHandle> file_handle;

    ModManifest();
    ~ModManifest();
    ModManifest(ModManifest&&) noexcept;
    ModManifest& operator=(ModManifest&&) noexcept;
};

// Major, minor and patch in decimal joined by dots, then the suffix (1.2.3-beta).
std::string version_to_text(const Version& version);
// Compares major, then minor, then patch; the suffix takes no part.
int compare_versions(const Version& a, const Version& b);

// Fills the manifest (and the config's option schema) from the bytes of mod.json. On failure
// the error parameter names the member at fault or repeats the bad value.
ModOpenError parse_mod_manifest(ModManifest& manifest, const std::vector<uint8_t>& file_content,
                                std::string& error_param, config::Config& config);
// "id" or "id:version"; fills all but `optional`.
bool parse_mod_dependency(const std::string& text, ModDependency& dependency);

}  // namespace recomp::mods
