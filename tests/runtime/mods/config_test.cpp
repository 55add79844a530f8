// Mod options: the schema's checks, option dependencies, the storage document and its file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "mods_fixture.h"
#include "recomp/mod_config.h"

namespace {

using namespace mods_test;
using recomp::config::Config;
using Kind = recomp::mods::ConfigValue::Kind;

// Checks mod options from their schema to the file that stores their values. Options are written
// as JSON text, wrapped in a manifest by schema() and parsed into a Config by parse_schema(). The
// first tests look at error codes, defaults and dependencies in memory. The file tests go on
// through load(), which needs a good schema before it reads stored values, and end with the exact
// text that is written back. This Enum is shared by several tests; its default is spelled unlike
// its choice, so they also rely on matching that ignores case.
const char* const kLevels =
    R"({"id": "level", "name": "Level", "type": "Enum", "options": ["Low", "Medium", "High"], "default": "medium"})";

// The text goes between the brackets unchanged, so a caller supplies one or more array elements
// separated by commas, and can pass an element that is no object, such as 7.
std::string schema(const std::string& options) {
    return kit::ModBuilder("opts").set("config_schema", "{\"options\": [" + options + "]}").manifest();
}

// Goes through the whole manifest parser, not a separate schema entry point. The config receives
// the options, and param the name of the field an error is about.
ModOpenError parse_schema(const std::string& options, Config& config, std::string& param) {
    recomp::mods::ModManifest manifest;
    const std::string text = schema(options);
    return recomp::mods::parse_mod_manifest(manifest, std::vector<uint8_t>(text.begin(), text.end()), param, config);
}

struct SchemaCase {
    const char* what;
    std::string options;
    ModOpenError code;
    std::string param;
};

// Each row gives the expected error and the field it is blamed on. A good schema must leave param
// empty.
TEST(ModConfigTest, SchemaChecksGiveTheirCodeAndParameter) {
    const std::string off = R"({"id": "mode", "name": "M", "type": "Enum", "options": ["On", "Off"]})";
    const std::string number = R"({"id": "n", "name": "N", "type": "Number"})";
    // A dependency has to name an option that exists and is not a Number, and the first entry of
    // its list must be a real choice. The option it names may come later in the schema. A
    // precision of 1e300 is accepted, so code that uses the precision cannot count on a small
    // number.
    const SchemaCase cases[] = {
        {"Low/Medium/High", kLevels, ModOpenError::Good, ""},
        {"not an object", "7", ModOpenError::MissingConfigSchemaField, "id"},
        {"no name", R"({"id": "a", "type": "Bool"})", ModOpenError::MissingConfigSchemaField, "name"},
        {"type enum", R"({"id": "a", "name": "A", "type": "enum"})", ModOpenError::IncorrectConfigSchemaType, "type"},
        {"On/on", R"({"id": "a", "name": "A", "type": "Enum", "options": ["On", "on"]})",
         ModOpenError::DuplicateEnumStrings, "options"},
        {"default names no choice", R"({"id": "a", "name": "A", "type": "Enum", "options": ["X"], "default": "Y"})",
         ModOpenError::InvalidConfigSchemaDefault, "default"},
        {"Number min a string", R"({"id": "a", "name": "A", "type": "Number", "min": "0"})",
         ModOpenError::IncorrectConfigSchemaType, "min"},
        {"Bool default a number", R"({"id": "a", "name": "A", "type": "Bool", "default": 1})",
         ModOpenError::IncorrectConfigSchemaType, "default"},
        {"disabled_from Off", off + R"(, {"id": "b", "name": "B", "type": "Bool",
          "disabled_from": {"id": "mode", "matches": ["Off"]}})", ModOpenError::Good, ""},
        {"disabled_from unknown choice first", off + R"(, {"id": "b", "name": "B", "type": "Bool",
          "disabled_from": {"id": "mode", "matches": ["Nope", "Off"]}})", ModOpenError::InvalidDisableOptionDependency,
         "disabled_from"},
        {"disabled_from a Number option", number + R"(, {"id": "b", "name": "B", "type": "Bool",
          "disabled_from": {"id": "n", "matches": [1]}})", ModOpenError::InvalidDisableOptionDependency,
         "disabled_from"},
        {"disabled_from an unknown id", R"({"id": "b", "name": "B", "type": "Bool",
          "disabled_from": {"id": "zz", "matches": true}})", ModOpenError::InvalidDisableOptionDependency,
         "disabled_from"},
        {"hidden_from without matches", off + R"(, {"id": "b", "name": "B", "type": "Bool",
          "hidden_from": {"id": "mode"}})", ModOpenError::InvalidHiddenOptionDependency, "hidden_from"},
        {"dependency on a later option", R"({"id": "b", "name": "B", "type": "Bool",
          "hidden_from": {"id": "mode", "matches": ["On"]}}, )" + off, ModOpenError::Good, ""},
        {"precision 1e300", R"({"id": "a", "name": "A", "type": "Number", "precision": 1e300})", ModOpenError::Good, ""},
    };
    // A new Config and param for each row keep options and error names from carrying over into the
    // next.
    for (const SchemaCase& c : cases) {
        Config config;
        std::string param;
        EXPECT_EQ(parse_schema(c.options, config, param), c.code) << c.what;
        EXPECT_EQ(param, c.param) << c.what;
    }
}

TEST(ModConfigTest, DefaultsAndDependenciesFollowTheValues) {
    Config config;
    std::string param;
    ASSERT_EQ(parse_schema(std::string(kLevels) + R"(,
        {"id": "shadows", "name": "S", "type": "Bool", "default": true},
        {"id": "soft", "name": "Soft", "type": "Bool", "disabled_from": {"id": "level", "matches": ["Low", "Bogus", "High"]},
         "hidden_from": {"id": "shadows", "matches": false}})",
                           config, param),
              ModOpenError::Good);
    // An Enum's value is the index of its choice, not its text: Low is 0, Medium 1, High 2.
    const auto level = config.get_option_value("level");
    EXPECT_EQ(level.kind, Kind::U32);
    EXPECT_EQ(level.u32, 1u) << "\"medium\" is Medium ignoring case";
    // An unknown id gives a value of kind None, so a caller can tell it from a real option by the
    // kind.
    EXPECT_EQ(config.get_option_value("missing").kind, Kind::None);
    // The disabled and hidden queries take an option's index, while values are keyed by id, so the
    // index is looked up once here.
    const std::size_t soft = config.schema.options_by_id.at("soft");

    // Low disables (the list stops at Bogus, so High was never recorded); shadows off hides.
    struct Step {
        uint32_t level;
        bool shadows;
        bool disabled, hidden;
    };
    // The first step meets neither condition, the second only disables and the third only hides.
    // The third comes right after a disabled state, so evaluating again must also clear a flag
    // that no longer applies.
    for (const Step& s : {Step{1, true, false, false}, Step{0, true, true, false}, Step{2, false, false, true}}) {
        config.values["level"].u32 = s.level;
        config.values["shadows"].flag = s.shadows;
        // The values are set directly, so the dependencies have to be evaluated by hand. The
        // argument is the option that changed (level, then shadows), not soft, which depends on
        // them.
        config.evaluate_option_dependencies(config.schema.options_by_id.at("level"));
        config.evaluate_option_dependencies(config.schema.options_by_id.at("shadows"));
        EXPECT_EQ(config.is_option_disabled(soft), s.disabled) << s.level;
        EXPECT_EQ(config.is_option_hidden(soft), s.hidden) << s.level;
    }
}

// Adds to the shared fixture what a test needs to place a storage file for the mod "opts" and load
// it; both must use the same id for the file to be found.
class ModConfigFileTest : public ModsTest {
protected:
    // A config for mod "opts" with the given options, its values read from its file.
    bool load(const std::string& options, Config& config) {
        // The error's field name is dropped here, since callers only learn whether loading worked.
        std::string param;
        if (parse_schema(options, config, param) != ModOpenError::Good) return false;
        // The id and version are set before the storage is read. The written file is later
        // expected to carry the same two values.
        config.set_mod_id("opts");
        config.set_mod_version("1.0.0");
        return recomp::config::parse_mod_config_storage("opts", config);
    }
    // The backup and temporary files are this whole name with .bak or .tmp added, as in
    // opts.json.bak.
    fs::path storage() const { return dir_ / "mod_config" / "opts.json"; }
};

TEST_F(ModConfigFileTest, StoredValuesAreReadBackByType) {
    const std::string options = std::string(kLevels) + R"(,
        {"id": "speed", "name": "Speed", "type": "Number", "max": 5, "default": 1},
        {"id": "name", "name": "Name", "type": "String", "default": "x"},
        {"id": "on", "name": "On", "type": "Bool"})";
    struct StoredCase {
        const char* what;
        std::string file;
        uint32_t level;
        double speed;
        bool on;
    };
    // An Enum is stored as the text of its choice, so the number 2 is a wrong type and gives the
    // default, 1. The max of 5 is not applied to a stored 7, and unknown keys are skipped. In the
    // row with a foreign mod_id, Low would give 0, so the expected 1 shows that the storage was
    // not used.
    const StoredCase cases[] = {
        {"HIGH is High; 7 beyond max stays 7",
         R"({"mod_id": "opts", "storage": {"level": "HIGH", "speed": 7, "on": true, "extra": 1}})", 2, 7, true},
        {"wrong types give defaults", R"({"mod_id": "opts", "storage": {"level": 2, "speed": "7", "on": "yes"}})", 1, 1,
         false},
        {"a foreign mod_id keeps every default", R"({"mod_id": "other", "storage": {"level": "Low"}})", 1, 1, false},
        {"no storage object keeps the defaults", R"({"mod_id": "opts"})", 1, 1, false},
        {"text after the value is ignored", R"({"mod_id": "opts", "storage": {"level": "Low"}} trailing)", 0, 1, false},
    };
    for (const StoredCase& c : cases) {
        // The file must be in place before load(), which reads it once into the new Config.
        write_text(storage(), c.file);
        Config config;
        load(options, config);
        EXPECT_EQ(config.get_option_value("level").u32, c.level) << c.what;
        EXPECT_EQ(config.get_option_value("speed").number, c.speed) << c.what;
        EXPECT_EQ(config.get_option_value("on").flag, c.on) << c.what;
    }
}

TEST_F(ModConfigFileTest, ADamagedFileFallsBackToItsBackup) {
    // The text breaks off before the value, so it is not valid JSON, unlike a complete value with
    // text after it, which is accepted.
    write_text(storage(), R"({"mod_id": "opts", "storage": {"level": )");
    write_text(fs::path(storage().string() + ".bak"), R"({"mod_id": "opts", "storage": {"level": "High"}})");
    Config config;
    EXPECT_TRUE(load(kLevels, config));
    // High is 2 while the default is 1, so this result can only come from the backup.
    EXPECT_EQ(config.get_option_value("level").u32, 2u);
}

TEST_F(ModConfigFileTest, TheWrittenFileHoldsEveryValueInKeyOrder) {
    start_and_quit();  // the program's version, 0.1.0-dev, is written with the values
    // b_trunc is declared before a_exact to show that the file is ordered by key and not by
    // schema. Cutting -2.75 gives -2, where rounding down would give -3. With precision 1, 2.75 is
    // written in full and not as 2.8. The JSON escape in text comes out as the two UTF-8 bytes C3
    // A9, and level as the choice's own spelling, Medium.
    const std::string options = std::string(kLevels) + R"(,
        {"id": "b_trunc", "name": "T", "type": "Number", "precision": 0, "default": -2.75},
        {"id": "a_exact", "name": "E", "type": "Number", "precision": 1, "default": 2.75},
        {"id": "huge", "name": "H", "type": "Number", "default": 1e10},
        {"id": "text", "name": "S", "type": "String", "default": "caf\u00e9"},
        {"id": "flag", "name": "F", "type": "Bool", "default": true},
        {"id": "none", "name": "N", "type": "Enum"})";
    Config config;
    // The test has stored no values of its own yet; loading must still succeed, and the defaults
    // are what gets written below.
    ASSERT_TRUE(load(options, config));
    // Written after load(), which would otherwise try to read this as the stored values. It gives
    // the write an earlier file to replace.
    write_text(storage(), "old");
    ASSERT_TRUE(config.write_storage(config.to_json()));
    // An Enum without choices is left out; precision 0 cuts toward zero; a number beyond
    // 32 bits at precision 0 is stored as the indefinite value.
    EXPECT_EQ(read_text(storage()),
              "{\n"
              "    \"mod_id\": \"opts\",\n"
              "    \"mod_version\": \"1.0.0\",\n"
              "    \"recomp_version\": \"0.1.0-dev\",\n"
              "    \"storage\": {\n"
              "        \"a_exact\": 2.75,\n"
              "        \"b_trunc\": -2,\n"
              "        \"flag\": true,\n"
              "        \"huge\": -2147483648,\n"
              "        \"level\": \"Medium\",\n"
              "        \"text\": \"caf\xC3\xA9\"\n"
              "    }\n"
              "}");
    // The replaced content is kept under the name that loading falls back to when the main file is
    // damaged.
    EXPECT_EQ(read_text(fs::path(storage().string() + ".bak")), "old");
    // A successful write leaves no temporary file behind.
    EXPECT_FALSE(fs::exists(fs::path(storage().string() + ".tmp")));
}

}  // namespace
