// Parsing mod.json, version and dependency strings, and the open-error texts.
#include "recomp/mod_manifest.h"

#include <cmath>

#include "mod_json.h"
#include "recomp/mod_config.h"
#include "recomp/mod_files.h"
#include "recomp/pi.h"
#include "recomp/runtime.h"

namespace recomp::mods {
using nlohmann::json;

ModManifest::ModManifest() = default;
ModManifest::~ModManifest() = default;
ModManifest::ModManifest(ModManifest&&) noexcept = default;
ModManifest& ModManifest::operator=(ModManifest&&) noexcept = default;

// Compares only the member that belongs to the kind, so values left in the others do not matter.
// Two values of kind None are equal, and a NaN differs even from itself, as usual for doubles.
bool ConfigValue::operator==(const ConfigValue& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
        case Kind::None: return true;
        case Kind::U32: return u32 == other.u32;
        case Kind::Double: return number == other.number;
        case Kind::String: return text == other.text;
        case Kind::Bool: return flag == other.flag;
    }
    return false;
}

// A code without a case here falls out of the switch and is shown by its number.
std::string mod_open_error_text(ModOpenError code) {
    switch (code) {
        case ModOpenError::Good: return "Good";
        case ModOpenError::DoesNotExist: return "Mod does not exist";
        case ModOpenError::NotAFileOrFolder: return "Mod is not a file or folder";
        case ModOpenError::FileError: return "Error reading mod file(s)";
        case ModOpenError::InvalidZip: return "Mod is an invalid zip file";
        case ModOpenError::NoManifest: return "Mod is missing a mod.json";
        case ModOpenError::FailedToParseManifest: return "Failed to parse mod's mod.json";
        case ModOpenError::InvalidManifestSchema: return "Mod's mod.json has an invalid schema";
        case ModOpenError::IncorrectManifestFieldType: return "Incorrect type for field in mod.json";
        case ModOpenError::MissingConfigSchemaField: return "Missing required field in config schema in mod.json";
        case ModOpenError::IncorrectConfigSchemaType: return "Incorrect type for field in config schema in mod.json";
        case ModOpenError::InvalidConfigSchemaDefault: return "Invalid default for option in config schema in mod.json";
        case ModOpenError::InvalidVersionString: return "Invalid version string in mod.json";
        case ModOpenError::InvalidMinimumRecompVersionString:
            return "Invalid minimum recomp version string in mod.json";
        case ModOpenError::InvalidDependencyString: return "Invalid dependency string in mod.json";
        case ModOpenError::MissingManifestField: return "Missing required field in mod.json";
        case ModOpenError::DuplicateMod: return "Duplicate mod found";
        case ModOpenError::WrongGame: return "Mod is for a different game";
        case ModOpenError::InvalidDisableOptionDependency: return "Invalid disable option dependency in mod.json";
        case ModOpenError::InvalidHiddenOptionDependency: return "Invalid hidden option dependency in mod.json";
        case ModOpenError::DuplicateEnumStrings:
            return "Duplicate enum strings found in mod.json (enum strings are case insensitive)";
    }
    return "Unknown mod opening error: " + std::to_string(static_cast<uint32_t>(code));
}

// The suffix is appended with no separator added, so it must bring its own.
std::string version_to_text(const Version& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) + v.suffix;
}

// Gives -1, 0 or 1 for older, equal or newer. Parts are compared as numbers, so 1.10.0 is newer
// than 1.9.9. The suffix takes no part: versions that differ only there count as equal, which also
// holds for the dependency check at load time.
int compare_versions(const Version& a, const Version& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    return 0;
}

namespace {

// Plain ASCII ranges, so the result does not depend on the locale as isalpha would.
bool is_id_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_id_char(char c) { return is_id_start(c) || (c >= '0' && c <= '9'); }

// Each reader: a missing required key gives 15, a value of the wrong type 8, both with the key.
ModOpenError read_manifest_string(const json& doc, const char* key, bool required, std::string& out,
                                  std::string& error_param) {
    auto it = doc.find(key);
    if (it == doc.end()) {
        // An absent optional key leaves out untouched, so the value it had before the call serves
        // as the default.
        if (!required) return ModOpenError::Good;
        error_param = key;
        return ModOpenError::MissingManifestField;
    }
    if (!it->is_string()) {
        error_param = key;
        return ModOpenError::IncorrectManifestFieldType;
    }
    out = it->get<std::string>();
    return ModOpenError::Good;
}

// Fills out only if the value is an array of nothing but strings; one wrong element fails the
// whole and keeps the old contents. An empty array is accepted.
bool string_array(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) return false;
    std::vector<std::string> strings;
    for (const json& element : value) {
        if (!element.is_string()) return false;
        strings.push_back(element.get<std::string>());
    }
    out = std::move(strings);
    return true;
}

// An empty list passes even when the key is required; only a missing key or a wrong element type
// is refused.
ModOpenError read_manifest_string_array(const json& doc, const char* key, bool required,
                                        std::vector<std::string>& out, std::string& error_param) {
    auto it = doc.find(key);
    if (it == doc.end()) {
        if (!required) return ModOpenError::Good;
        error_param = key;
        return ModOpenError::MissingManifestField;
    }
    if (!string_array(*it, out)) {
        error_param = key;
        return ModOpenError::IncorrectManifestFieldType;
    }
    return ModOpenError::Good;
}

// Has no required form: when the key is absent the flag keeps the value it already had. Only a
// JSON true or false is accepted, not 0, 1 or "true".
ModOpenError read_manifest_bool(const json& doc, const char* key, bool& out, std::string& error_param) {
    auto it = doc.find(key);
    if (it == doc.end()) return ModOpenError::Good;
    if (!it->is_boolean()) {
        error_param = key;
        return ModOpenError::IncorrectManifestFieldType;
    }
    out = it->get<bool>();
    return ModOpenError::Good;
}

// The key is always required. The caller passes the code for a malformed version, so that the
// mod's own version and the minimum recomp version can be told apart.
ModOpenError read_manifest_version(const json& doc, const char* key, Version& out, ModOpenError bad_version,
                                   std::string& error_param) {
    std::string text;
    if (ModOpenError e = read_manifest_string(doc, key, true, text, error_param); e != ModOpenError::Good) return e;
    auto parsed = parse_version(text);
    if (!parsed) {
        // Here the parameter is the offending text, not the key; the error code already tells
        // which field it was.
        error_param = text;
        return bad_version;
    }
    out = std::move(*parsed);
    return ModOpenError::Good;
}

// Called once for the required and once for the optional list, both adding to the same vector. The
// first bad entry stops the reading, and entries before it stay in the manifest.
ModOpenError read_dependencies(const json& doc, const char* key, bool optional, ModManifest& manifest,
                               std::string& error_param) {
    std::vector<std::string> texts;
    if (ModOpenError e = read_manifest_string_array(doc, key, false, texts, error_param); e != ModOpenError::Good)
        return e;
    for (const std::string& text : texts) {
        ModDependency dependency;
        if (!parse_mod_dependency(text, dependency)) {
            error_param = text;
            return ModOpenError::InvalidDependencyString;
        }
        dependency.optional = optional;
        // The size before the push is the index the new entry will get. For a repeated id emplace
        // keeps the first index, though both entries stay in the vector. As the required list is
        // read first, an id in both lists maps to its required entry.
        manifest.dependencies_by_id.emplace(dependency.mod_id, manifest.dependencies.size());
        manifest.dependencies.push_back(std::move(dependency));
    }
    return ModOpenError::Good;
}

// Reads an object that maps each library name to an array of export names.
ModOpenError read_native_libraries(const json& doc, ModManifest& manifest, std::string& error_param) {
    auto it = doc.find("native_libraries");
    if (it == doc.end()) return ModOpenError::Good;
    // Set ahead for the error returns below and cleared again at the end, so success leaves no
    // stale name behind.
    error_param = "native_libraries";
    if (!it->is_object()) return ModOpenError::IncorrectManifestFieldType;
    for (const auto& [name, exports] : it->items()) {  // ascending key order
        ModNativeLibrary library{name, {}};
        if (!string_array(exports, library.exports)) return ModOpenError::IncorrectManifestFieldType;
        manifest.native_libraries.push_back(std::move(library));
    }
    error_param.clear();
    return ModOpenError::Good;
}

// No schema at all is fine and means no options, but a schema without an options array is an
// error. Options are read in two passes: the first adds them to config, the second checks
// references between them.
ModOpenError read_config_schema(const json& doc, config::Config& config, std::string& error_param) {
    auto it = doc.find("config_schema");
    if (it == doc.end()) return ModOpenError::Good;
    if (!it->is_object()) {
        error_param = "config_schema";
        return ModOpenError::IncorrectManifestFieldType;
    }
    auto options = it->find("options");
    if (options == it->end()) {
        error_param = "options";
        return ModOpenError::MissingConfigSchemaField;
    }
    if (!options->is_array()) {
        error_param = "options";
        return ModOpenError::IncorrectManifestFieldType;
    }
    for (const json& option : *options)
        if (ModOpenError e = config::parse_config_option(option, config, error_param); e != ModOpenError::Good)
            return e;
    // A dependency may name an option that comes later, so they are read once all exist.
    for (const json& option : *options) {
        // The parameter names the key that holds the bad reference, not the option it belongs to.
        const ModOpenError e = config::check_config_option_dependencies(option, config);
        if (e == ModOpenError::InvalidDisableOptionDependency) error_param = "disabled_from";
        if (e == ModOpenError::InvalidHiddenOptionDependency) error_param = "hidden_from";
        if (e != ModOpenError::Good) return e;
    }
    return ModOpenError::Good;
}

}  // namespace

// Accepts "id" or "id:version" and writes to dependency only when the whole text is good.
// "some_mod:1.2.0" gives some_mod with 1.2.0, while "9lives" fails on its first character and
// "my-mod" on the hyphen.
bool parse_mod_dependency(const std::string& text, ModDependency& dependency) {
    if (text.empty()) return false;
    const std::size_t colon = text.find(':');
    // Without a colon, find gives npos and substr takes the whole text. With several, the first
    // one splits and the rest goes to parse_version.
    const std::string id = text.substr(0, colon);
    const bool id_ok = id == "*" || id == "." ||
                       (!id.empty() && is_id_start(id[0]) &&
                        std::all_of(id.begin() + 1, id.end(), [](char c) { return is_id_char(c); }));
    if (!id_ok) return false;
    // Stays at Version's default when the text names no version.
    Version version;
    if (colon != std::string::npos) {
        auto parsed = parse_version(text.substr(colon + 1));
        if (!parsed) return false;
        version = std::move(*parsed);
    }
    dependency.mod_id = id;
    dependency.version = std::move(version);
    return true;
}

// Reads the fields in a fixed order and returns the first error, so a manifest with several faults
// reports one at a time. What was read before the error stays in manifest and config, so the
// caller should not use either unless the result is Good. For most field errors error_param holds
// the key or the text at fault; the two document checks at the top leave it alone.
ModOpenError parse_mod_manifest(ModManifest& manifest, const std::vector<uint8_t>& file_content,
                                std::string& error_param, config::Config& config) {
    json doc;
    if (!parse_json_whole(std::string_view(reinterpret_cast<const char*>(file_content.data()), file_content.size()),
                          doc))
        return ModOpenError::FailedToParseManifest;
    // Valid JSON of another kind, such as an array or a bare number, is a schema error and not a
    // parse error.
    if (!doc.is_object()) return ModOpenError::InvalidManifestSchema;

    ModOpenError e = ModOpenError::Good;
    std::string game_id;
    if ((e = read_manifest_string(doc, "game_id", true, game_id, error_param)) != ModOpenError::Good) return e;
    // The file names a single game, while the manifest keeps a list; the id is appended to it.
    manifest.game_ids.push_back(std::move(game_id));
    if ((e = read_manifest_string(doc, "id", true, manifest.id, error_param)) != ModOpenError::Good) return e;
    // The id names the mod's option file and save folder: it must be one plain file name.
    if (!is_plain_file_name(manifest.id)) {
        // A string that is not a plain file name is reported like a field of the wrong type, with
        // the key "id".
        error_param = "id";
        return ModOpenError::IncorrectManifestFieldType;
    }
    if ((e = read_manifest_string(doc, "display_name", true, manifest.display_name, error_param)) != ModOpenError::Good)
        return e;
    if ((e = read_manifest_string(doc, "description", false, manifest.description, error_param)) != ModOpenError::Good)
        return e;
    if ((e = read_manifest_string(doc, "short_description", false, manifest.short_description, error_param)) !=
        ModOpenError::Good)
        return e;
    if ((e = read_manifest_version(doc, "version", manifest.version, ModOpenError::InvalidVersionString,
                                   error_param)) != ModOpenError::Good)
        return e;
    if ((e = read_manifest_string_array(doc, "authors", true, manifest.authors, error_param)) != ModOpenError::Good)
        return e;
    if ((e = read_manifest_version(doc, "minimum_recomp_version", manifest.minimum_recomp_version,
                                   ModOpenError::InvalidMinimumRecompVersionString, error_param)) != ModOpenError::Good)
        return e;
    // Optional, like custom_gamemode below; an absent key keeps the manifest's initial value.
    if ((e = read_manifest_bool(doc, "enabled_by_default", manifest.enabled_by_default, error_param)) !=
        ModOpenError::Good)
        return e;
    if ((e = read_manifest_bool(doc, "custom_gamemode", manifest.custom_gamemode, error_param)) != ModOpenError::Good)
        return e;
    // The required list must come before the optional one, because the id index keeps the first
    // entry it is given.
    if ((e = read_dependencies(doc, "dependencies", false, manifest, error_param)) != ModOpenError::Good) return e;
    if ((e = read_dependencies(doc, "optional_dependencies", true, manifest, error_param)) != ModOpenError::Good)
        return e;
    if ((e = read_native_libraries(doc, manifest, error_param)) != ModOpenError::Good) return e;
    // Comes last, so config is filled only once the rest of the manifest has been accepted.
    return read_config_schema(doc, config, error_param);
}

}  // namespace recomp::mods
