// Mod options: parsing the schema, values and their dependencies, and the storage file.
#include "recomp/mod_config.h"

#include "mod_json.h"
#include "recomp/backup_files.h"
#include "recomp/float_conv.h"
#include "recomp/games.h"
#include "recomp/runtime.h"

namespace recomp::config {
using nlohmann::json;
using Kind = ConfigValue::Kind;

namespace {

// Lengths are compared first, so one index serves both strings. Only the bytes a to z are folded,
// whatever the locale: "Low" equals "LOW", while accented letters must match byte for byte.
bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++) {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// The pointer leads into e.choices, so it holds only until that vector grows. parse_enum refuses
// keys that are equal under this same comparison, so at most one choice of a parsed enum can
// match.
const ConfigEnumChoice* find_choice(const ConfigOptionEnum& e, const std::string& key) {
    for (const ConfigEnumChoice& choice : e.choices)
        if (equal_ignoring_ascii_case(choice.key, key)) return &choice;
    return nullptr;
}

// These four makers fill ConfigValue by position: kind, u32, number, text, flag. Unused fields get
// fixed values, so equal inputs give like values for the comparison in
// evaluate_option_dependencies. Reordering the struct's fields means changing all four.
ConfigValue u32_value(uint32_t v) { return {Kind::U32, v}; }
ConfigValue number_value(double v) { return {Kind::Double, 0, v}; }
ConfigValue string_value(std::string v) { return {Kind::String, 0, 0, std::move(v)}; }
ConfigValue bool_value(bool v) { return {Kind::Bool, 0, 0, {}, v}; }

// The match is exact, unlike that of enum keys: "Bool" is accepted and "bool" is not. On false,
// type keeps its old value.
bool type_from_name(const std::string& name, ConfigOptionType& type) {
    static const std::pair<const char*, ConfigOptionType> names[] = {{"Enum", ConfigOptionType::Enum},
                                                                     {"Number", ConfigOptionType::Number},
                                                                     {"String", ConfigOptionType::String},
                                                                     {"Bool", ConfigOptionType::Bool}};
    for (const auto& [n, t] : names)
        if (name == n) {
            type = t;
            return true;
        }
    return false;
}

// An integer JSON number keeps its low 32 bits; a fraction is cut toward zero first (through
// 64 bits, where values beyond that range give the indefinite value rather than undefined
// behaviour).
int32_t precision_of(const json& value) {
    // is_number_integer is also true for unsigned numbers, so this test comes first and reads them
    // in their own type. 4294967298 is 2^32 + 2 and gives 2; a fraction such as 2.9 gives 2 on the
    // last line.
    if (value.is_number_unsigned()) return static_cast<int32_t>(static_cast<uint32_t>(value.get<uint64_t>()));
    if (value.is_number_integer()) return static_cast<int32_t>(static_cast<uint32_t>(value.get<int64_t>()));
    return static_cast<int32_t>(static_cast<uint32_t>(trunc_l_d(value.get<double>())));
}

// A member that may be absent: Good when absent or of the right kind (and then read).
template <typename Check, typename Read>
ModOpenError optional_member(const json& option, const char* key, Check check, Read read, std::string& error_param) {
    // A member that is present but null is not absent: "min": null goes through check and fails as
    // the wrong type. read runs only after check has passed, so its get call cannot meet a foreign
    // type.
    auto it = option.find(key);
    if (it == option.end()) return ModOpenError::Good;
    if (!check(*it)) {
        error_param = key;
        return ModOpenError::IncorrectConfigSchemaType;
    }
    read(*it);
    return ModOpenError::Good;
}

// error_param is set before the tests so that both failures name the key, and cleared once the
// string is read. out is written only on success.
ModOpenError required_string(const json& option, const char* key, std::string& out, std::string& error_param) {
    auto it = option.find(key);
    error_param = key;
    if (it == option.end()) return ModOpenError::MissingConfigSchemaField;
    if (!it->is_string()) return ModOpenError::IncorrectConfigSchemaType;
    out = it->get<std::string>();
    error_param.clear();
    return ModOpenError::Good;
}

// Fills the choices first, because the default is looked up among them. With no "options" member
// the list stays empty, and a string default then ends in InvalidConfigSchemaDefault.
ModOpenError parse_enum(const json& option, ConfigOptionEnum& e, std::string& error_param) {
    auto options = option.find("options");
    if (options != option.end()) {
        if (!options->is_array()) {
            error_param = "options";
            return ModOpenError::IncorrectConfigSchemaType;
        }
        for (const json& element : *options) {
            if (!element.is_string()) {
                error_param = "options";
                return ModOpenError::IncorrectConfigSchemaType;
            }
            const std::string key = element.get<std::string>();
            // Duplicates are found ignoring case, so "Low" followed by "LOW" is an error.
            // find_choice could never reach the second of them.
            if (find_choice(e, key)) {
                error_param = "options";
                return ModOpenError::DuplicateEnumStrings;
            }
            // A choice's value is its position in the list: the third key gets 2. The size is read
            // before push_back adds the element.
            e.choices.push_back({static_cast<uint32_t>(e.choices.size()), key, key});
        }
    }
    auto def = option.find("default");
    if (def != option.end()) {
        // Set ahead of the two error returns below and cleared again when the default is found.
        // Without a default member, default_index keeps its initial value.
        error_param = "default";
        if (!def->is_string()) return ModOpenError::IncorrectConfigSchemaType;
        const ConfigEnumChoice* choice = find_choice(e, def->get<std::string>());
        if (!choice) return ModOpenError::InvalidConfigSchemaDefault;
        e.default_index = choice->value;
        error_param.clear();
    }
    return ModOpenError::Good;
}

ModOpenError parse_number(const json& option, ConfigOptionNumber& n, std::string& error_param) {
    auto is_number = [](const json& j) { return j.is_number(); };
    auto is_bool = [](const json& j) { return j.is_boolean(); };
    // Pairs each key with the field it fills. The first bad member ends the parse; fields read
    // before it stay changed in n, but parse_config_option then drops the whole option.
    const std::pair<const char*, double*> doubles[] = {{"min", &n.min}, {"max", &n.max}, {"step", &n.step}};
    for (const auto& [key, field] : doubles)
        if (ModOpenError e = optional_member(
                option, key, is_number, [field = field](const json& j) { *field = j.get<double>(); }, error_param);
            e != ModOpenError::Good)
            return e;
    ModOpenError e = optional_member(
        option, "precision", is_number, [&](const json& j) { n.precision = precision_of(j); }, error_param);
    // Later members are read only while all is well, so error_param names the first bad one in the
    // order min, max, step, precision, percent, default.
    if (e == ModOpenError::Good)
        e = optional_member(option, "percent", is_bool, [&](const json& j) { n.percent = j.get<bool>(); }, error_param);
    if (e == ModOpenError::Good)
        e = optional_member(
            option, "default", is_number, [&](const json& j) { n.default_value = j.get<double>(); }, error_param);
    return e;
}

// Stored data never fails here: a value of the wrong JSON type, or an enum key the schema no
// longer has, becomes the option's default. load passes a null for an option missing from the
// file, which takes the same way. Enum keys match ignoring case and turn into the choice's
// position.
ConfigValue value_from_json(const json& stored, const ConfigOption& option) {
    switch (option.type) {
        case ConfigOptionType::Enum: {
            const auto& e = std::get<ConfigOptionEnum>(option.variant);
            const ConfigEnumChoice* choice = stored.is_string() ? find_choice(e, stored.get<std::string>()) : nullptr;
            return u32_value(choice ? choice->value : e.default_index);
        }
        case ConfigOptionType::Number:
            return number_value(stored.is_number() ? stored.get<double>()
                                                   : std::get<ConfigOptionNumber>(option.variant).default_value);
        case ConfigOptionType::String:
            return string_value(stored.is_string() ? stored.get<std::string>()
                                                   : std::get<ConfigOptionString>(option.variant).default_value);
        case ConfigOptionType::Bool:
            return bool_value(stored.is_boolean() ? stored.get<bool>()
                                                  : std::get<ConfigOptionBool>(option.variant).default_value);
    }
    return {};
}

// One "disabled_from" or "hidden_from" member: absent is valid; otherwise it names an option
// and the values of it that disable (or hide) the dependent option.
bool parse_option_dependency(const json& option, const char* key, std::size_t dependent, Config& config,
                             ConfigOptionDependencies& dependencies) {
    auto it = option.find(key);
    if (it == option.end()) return true;
    if (!it->is_object()) return false;
    auto id = it->find("id");
    auto matches = it->find("matches");
    // The order of these tests matters: an iterator is compared with end() before it is read.
    if (id == it->end() || !id->is_string() || matches == it->end()) return false;
    // Only options already in the schema can be named, so every option has to be added before
    // dependencies are checked. The index found here also serves as the key of dependents, which
    // is why options must keep their positions.
    auto referenced = config.schema.options_by_id.find(id->get<std::string>());
    if (referenced == config.schema.options_by_id.end()) return false;
    const ConfigOption& target = config.schema.options[referenced->second];
    std::vector<ConfigValue> values;
    // Only two forms fill values: a boolean for a Bool option, and an array of strings for an Enum
    // option. A Number or String target, or a mismatched form, leaves values empty and is refused
    // below.
    if (target.type == ConfigOptionType::Bool && matches->is_boolean()) {
        values.push_back(bool_value(matches->get<bool>()));
    } else if (target.type == ConfigOptionType::Enum && matches->is_array() &&
               std::all_of(matches->begin(), matches->end(), [](const json& j) { return j.is_string(); })) {
        const auto& e = std::get<ConfigOptionEnum>(target.variant);
        for (const json& m : *matches) {
            const ConfigEnumChoice* choice = find_choice(e, m.get<std::string>());
            // An unknown key ends the list but keeps what came before it. With choices Low and
            // High, ["Low", "x", "High"] yields only Low, and ["x", "Low"] yields nothing and is
            // refused.
            if (!choice) break;
            values.push_back(u32_value(choice->value));
        }
    }
    if (values.empty()) return false;
    // Both maps are written only after every check, so a refused member leaves them unchanged.
    // dependents leads from the referenced option to those that watch it; matches_by_option leads
    // from a watcher to the values that switch it on.
    dependencies.dependents[referenced->second].insert(dependent);
    dependencies.matches_by_option[dependent] = std::move(values);
    return true;
}

// Inserting a present index or erasing an absent one does nothing, so dependencies can be
// evaluated repeatedly with the same result.
void update_set(std::unordered_set<std::size_t>& set, std::size_t index, bool member) {
    if (member) set.insert(index);
    else set.erase(index);
}

}  // namespace

// The option is built in a local and joins config only when all its members are valid, so an error
// leaves config as it was. error_param names the offending member and is empty on success.
// Dependencies are left to check_config_option_dependencies, since they may name options that come
// later.
ModOpenError parse_config_option(const json& option, Config& config, std::string& error_param) {
    if (!option.is_object()) {
        error_param = "id";
        return ModOpenError::MissingConfigSchemaField;
    }
    ConfigOption parsed;
    ModOpenError e = required_string(option, "id", parsed.id, error_param);
    // Each step runs only if the one before succeeded, so e and error_param keep the first
    // failure.
    if (e == ModOpenError::Good) e = required_string(option, "name", parsed.name, error_param);
    if (e == ModOpenError::Good)
        e = optional_member(
            option, "description", [](const json& j) { return j.is_string(); },
            [&](const json& j) { parsed.description = j.get<std::string>(); }, error_param);
    std::string type_name;
    if (e == ModOpenError::Good) e = required_string(option, "type", type_name, error_param);
    if (e != ModOpenError::Good) return e;
    if (!type_from_name(type_name, parsed.type)) {
        error_param = "type";
        return ModOpenError::IncorrectConfigSchemaType;
    }
    // emplace makes the variant hold the alternative that belongs to parsed.type. The std::get
    // calls elsewhere choose by type alone and would throw if the two disagreed.
    switch (parsed.type) {
        case ConfigOptionType::Enum: e = parse_enum(option, parsed.variant.emplace<ConfigOptionEnum>(), error_param); break;
        case ConfigOptionType::Number:
            e = parse_number(option, parsed.variant.emplace<ConfigOptionNumber>(), error_param);
            break;
        case ConfigOptionType::String: {
            auto& s = parsed.variant.emplace<ConfigOptionString>();
            e = optional_member(
                option, "default", [](const json& j) { return j.is_string(); },
                [&](const json& j) { s.default_value = j.get<std::string>(); }, error_param);
            break;
        }
        case ConfigOptionType::Bool: {
            auto& b = parsed.variant.emplace<ConfigOptionBool>();
            e = optional_member(
                option, "default", [](const json& j) { return j.is_boolean(); },
                [&](const json& j) { b.default_value = j.get<bool>(); }, error_param);
            break;
        }
    }
    if (e == ModOpenError::Good) config.add_option(std::move(parsed));
    return e;
}

// Second pass over an option, to be run once all options are in the schema. An entry without a
// string id, or with an id the schema lacks, has nothing to attach to and counts as Good. A bad
// "disabled_from" is reported before "hidden_from" is looked at.
ModOpenError check_config_option_dependencies(const json& option, Config& config) {
    auto id = option.find("id");
    if (id == option.end() || !id->is_string()) return ModOpenError::Good;
    auto own = config.schema.options_by_id.find(id->get<std::string>());
    if (own == config.schema.options_by_id.end()) return ModOpenError::Good;
    if (!parse_option_dependency(option, "disabled_from", own->second, config, config.schema.disable_dependencies))
        return ModOpenError::InvalidDisableOptionDependency;
    if (!parse_option_dependency(option, "hidden_from", own->second, config, config.schema.hide_dependencies))
        return ModOpenError::InvalidHiddenOptionDependency;
    return ModOpenError::Good;
}

// Has to be called before load or write_storage, as both build their path from file_name. The id
// "demo" gives "demo.json", and to_json writes the same id into the document.
void Config::set_mod_id(const std::string& mod_id) {
    id = mod_id;
    file_name = mod_id + ".json";
}

void Config::set_mod_version(const std::string& version_text) { mod_version = version_text; }

// The index is the size before the push, which is where the option will land. After the move, the
// id is read from the schema because the parameter has been emptied. The default goes into values
// at once, so an option has a value even when no file is loaded. A repeated id makes the lookup
// point to the later option.
void Config::add_option(ConfigOption option) {
    const std::size_t index = schema.options.size();
    schema.options_by_id[option.id] = index;
    schema.options.push_back(std::move(option));
    values[schema.options[index].id] = get_option_default_value(schema.options[index].id);
}

ConfigValue Config::get_option_default_value(const std::string& option_id) const {
    auto it = schema.options_by_id.find(option_id);
    if (it == schema.options_by_id.end()) return {};
    const ConfigOption& option = schema.options[it->second];
    switch (option.type) {
        case ConfigOptionType::Enum: return u32_value(std::get<ConfigOptionEnum>(option.variant).default_index);
        case ConfigOptionType::Number: return number_value(std::get<ConfigOptionNumber>(option.variant).default_value);
        case ConfigOptionType::String: return string_value(std::get<ConfigOptionString>(option.variant).default_value);
        case ConfigOptionType::Bool: return bool_value(std::get<ConfigOptionBool>(option.variant).default_value);
    }
    return {};
}

// An option without an entry in values reads as its default; an id unknown to the schema gives a
// default-made ConfigValue.
ConfigValue Config::get_option_value(const std::string& option_id) const {
    auto it = values.find(option_id);
    return it != values.end() ? it->second : get_option_default_value(option_id);
}

// Recomputes which options are disabled or hidden by the current value of this one. The two sets
// are a cache, so this has to run after a value changes. Only direct dependents are touched:
// disabling an option does not change its value, so nothing passes on to options that watch it in
// turn.
void Config::evaluate_option_dependencies(std::size_t option_index) {
    if (option_index >= schema.options.size()) return;
    const ConfigValue value = get_option_value(schema.options[option_index].id);
    auto apply = [&](const ConfigOptionDependencies& dependencies, std::unordered_set<std::size_t>& set) {
        auto dependents = dependencies.dependents.find(option_index);
        if (dependents == dependencies.dependents.end()) return;
        for (std::size_t dependent : dependents->second) {
            auto matches = dependencies.matches_by_option.find(dependent);
            // On when the value equals one of the stored matches. If a dependent lists choices 1
            // and 2, value 2 puts it in the set and value 0 takes it out.
            const bool on = matches != dependencies.matches_by_option.end() &&
                            std::find(matches->second.begin(), matches->second.end(), value) != matches->second.end();
            update_set(set, dependent, on);
        }
    };
    apply(schema.disable_dependencies, disabled_options);
    apply(schema.hide_dependencies, hidden_options);
}

bool Config::is_option_disabled(std::size_t option_index) const { return disabled_options.count(option_index) != 0; }
bool Config::is_option_hidden(std::size_t option_index) const { return hidden_options.count(option_index) != 0; }

// Builds the document that load reads back. Options are stored by id and enums by key rather than
// position, so a file keeps its meaning when the schema's options or choices are reordered.
json Config::to_json() const {
    json storage = json::object();
    for (const ConfigOption& option : schema.options) {
        const ConfigValue value = get_option_value(option.id);
        switch (option.type) {
            case ConfigOptionType::Enum:
                // A value that is no choice's position writes no entry, and the next load then
                // gives the option its default.
                for (const ConfigEnumChoice& choice : std::get<ConfigOptionEnum>(option.variant).choices)
                    if (value.kind == Kind::U32 && choice.value == value.u32) {
                        storage[option.id] = choice.key;
                        break;
                    }
                break;
            case ConfigOptionType::Number:
                // Precision 0 stores an integer, cut toward zero; beyond 32 bits (or not a
                // number) it is the indefinite value the mod API also gives for such values.
                if (std::get<ConfigOptionNumber>(option.variant).precision == 0)
                    storage[option.id] = trunc_w_d(value.number);
                else
                    storage[option.id] = value.number;
                break;
            case ConfigOptionType::String: storage[option.id] = value.text; break;
            case ConfigOptionType::Bool: storage[option.id] = value.flag; break;
        }
    }
    return json{{"mod_id", id},
                {"mod_version", mod_version},
                {"recomp_version", mods::version_to_text(get_runtime_version())},
                {"storage", std::move(storage)}};
}

std::filesystem::path Config::storage_path() const { return get_config_folder() / "mod_config" / file_name; }

bool Config::write_storage(const json& document) const {
    return write_file_with_backup(storage_path(), mods::dump_json(document));
}

// False means only that a document was read and the validator refused it; values are then
// untouched. If no document can be read, the result is still true and the values stay as they are,
// normally the defaults from add_option.
bool Config::load(const std::function<bool(const json&)>& validator) {
    json document;
    if (mods::read_json_with_backup(storage_path(), document)) {
        if (!validator(document)) return false;
        // operator[] adds a null member when "storage" is absent. The is_object test below then
        // fails and each option falls back to its default.
        const json& storage = document["storage"];
        for (const ConfigOption& option : schema.options) {
            auto it = storage.is_object() ? storage.find(option.id) : storage.end();
            // Walks the schema and not the file, so stored entries for unknown options are
            // ignored.
            values[option.id] = value_from_json(it != storage.end() ? *it : json(), option);
        }
    }
    // Done even when no file was read, because defaults too can disable or hide options. It
    // follows the loop above so that every value is final before any is compared.
    for (std::size_t i = 0; i < schema.options.size(); i++) evaluate_option_dependencies(i);
    return true;
}

// Accepts only a document whose mod_id is exactly this mod's and whose storage is an object. The
// options must already be in config, since load reads only those the schema lists.
bool parse_mod_config_storage(const std::string& mod_id, Config& config) {
    return config.load([mod_id](const json& document) {
        if (!document.is_object()) return false;
        auto id = document.find("mod_id");
        auto storage = document.find("storage");
        return id != document.end() && id->is_string() && id->get<std::string>() == mod_id &&
               storage != document.end() && storage->is_object();
    });
}

}  // namespace recomp::config
