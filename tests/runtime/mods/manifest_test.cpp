// mod.json: every member's checks in one table, version and dependency strings, and the texts.
#include <gtest/gtest.h>

#include "mod_builder.h"
#include "recomp/mod_config.h"
#include "recomp/mod_manifest.h"

namespace {

using recomp::mods::ModOpenError;

// One row holds a label, the raw text of a mod.json, and the code and parameter that parsing it
// must give. The row owns `text` and `param` as strings because many are built by temporaries that
// are gone once the table is set up; `what` points at a literal and is printed only when a check
// fails.
struct ManifestCase {
    const char* what;
    std::string text;
    ModOpenError code;
    std::string param;
};

// `value` is JSON text put in as it stands, so a string brings its own quotes: `"\"1.0\""` makes a
// string, while `7`, `null` and `[]` make a number, a null and an array. A bare word here would
// break the whole file instead of testing one member.
std::string with(const std::string& key, const std::string& value) { return kit::ModBuilder("m").set(key, value).manifest(); }

// Copies the bytes by length, without a terminator, so the parser gets exactly the given text,
// down to no bytes at all for the empty file. The config is needed for the call but dropped
// afterwards; manifest and parameter come back through the references.
ModOpenError parse_text(const std::string& text, recomp::mods::ModManifest& manifest, std::string& param) {
    recomp::config::Config config;
    return recomp::mods::parse_mod_manifest(manifest, std::vector<uint8_t>(text.begin(), text.end()), param, config);
}

TEST(ModManifestTest, EachMemberIsCheckedWithItsCodeAndParameter) {
    // Balanced brackets, 200,000 bytes in all, so depth is what the parser has to refuse here, not
    // a missing bracket. It must do so without using up the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The parameter depends on the kind of error. Text that isn't valid JSON, or whose top level
    // isn't an object, leaves it empty. A missing or wrongly typed member gives the member's name,
    // the inner one when nested: `config_schema` without options reports `options`. A bad version
    // or dependency gives the refused string itself, as `a:1.0`, whose version has two numbers
    // instead of three. A refused id counts as a wrong type although it is a string.
    const ManifestCase cases[] = {
        {"valid", kit::ModBuilder("m").manifest(), ModOpenError::Good, ""},
        {"empty file", "", ModOpenError::FailedToParseManifest, ""},
        {"trailing comma", "{\"id\": \"m\",}", ModOpenError::FailedToParseManifest, ""},
        {"comment", "{} // note", ModOpenError::FailedToParseManifest, ""},
        {"100,000 levels", deep, ModOpenError::FailedToParseManifest, ""},
        // The refusal starts past 64 levels of arrays and objects, the outer object counted.
        {"64 levels", with("nest", std::string(63, '[') + std::string(63, ']')), ModOpenError::Good, ""},
        {"65 levels", with("nest", std::string(64, '[') + std::string(64, ']')), ModOpenError::FailedToParseManifest,
         ""},
        {"invalid UTF-8", with("description", "\"\xC3\x28\""), ModOpenError::FailedToParseManifest, ""},
        {"top-level array", "[1, 2]", ModOpenError::InvalidManifestSchema, ""},
        {"no authors", kit::ModBuilder("m").erase("authors").manifest(), ModOpenError::MissingManifestField, "authors"},
        {"authors a string", with("authors", "\"me\""), ModOpenError::IncorrectManifestFieldType, "authors"},
        {"authors empty", with("authors", "[]"), ModOpenError::Good, ""},
        {"no version", kit::ModBuilder("m").erase("version").manifest(), ModOpenError::MissingManifestField, "version"},
        {"version 1.0", with("version", "\"1.0\""), ModOpenError::InvalidVersionString, "1.0"},
        {"version 1.0.", with("version", "\"1.0.\""), ModOpenError::InvalidVersionString, "1.0."},
        {"version 1.0.0beta", with("version", "\"1.0.0beta\""), ModOpenError::InvalidVersionString, "1.0.0beta"},
        {"version 1.2.3.4", with("version", "\"1.2.3.4\""), ModOpenError::InvalidVersionString, "1.2.3.4"},
        {"version 1.70000.0", with("version", "\"1.70000.0\""), ModOpenError::InvalidVersionString, "1.70000.0"},
        {"version 2.10.3-beta.1", with("version", "\"2.10.3-beta.1\""), ModOpenError::Good, ""},
        {"version 0.1.7+build5", with("version", "\"0.1.7+build5\""), ModOpenError::Good, ""},
        {"minimum 1.2.3x", with("minimum_recomp_version", "\"1.2.3x\""), ModOpenError::InvalidMinimumRecompVersionString,
         "1.2.3x"},
        {"dependency 2x", with("dependencies", "[\"2x\"]"), ModOpenError::InvalidDependencyString, "2x"},
        {"dependency :1.0.0", with("dependencies", "[\":1.0.0\"]"), ModOpenError::InvalidDependencyString, ":1.0.0"},
        {"dependency a:1.0", with("optional_dependencies", "[\"a:1.0\"]"), ModOpenError::InvalidDependencyString,
         "a:1.0"},
        {"dependency *", with("dependencies", "[\"*\"]"), ModOpenError::Good, ""},
        {"dependencies a string", with("dependencies", "\"a\""), ModOpenError::IncorrectManifestFieldType,
         "dependencies"},
        {"description null", with("description", "null"), ModOpenError::IncorrectManifestFieldType, "description"},
        {"enabled_by_default null", with("enabled_by_default", "null"), ModOpenError::IncorrectManifestFieldType,
         "enabled_by_default"},
        {"game_id a number", with("game_id", "7"), ModOpenError::IncorrectManifestFieldType, "game_id"},
        {"native_libraries an array", with("native_libraries", "[]"), ModOpenError::IncorrectManifestFieldType,
         "native_libraries"},
        {"config_schema without options", with("config_schema", "{}"), ModOpenError::MissingConfigSchemaField,
         "options"},
        {"config_schema options an object", with("config_schema", "{\"options\": {}}"),
         ModOpenError::IncorrectManifestFieldType, "options"},
        {"config_schema empty options", with("config_schema", "{\"options\": []}"), ModOpenError::Good, ""},
        // The id names mod_config/<id>.json and saves/<id>/.
        {"id empty", with("id", "\"\""), ModOpenError::IncorrectManifestFieldType, "id"},
        {"id .", with("id", "\".\""), ModOpenError::IncorrectManifestFieldType, "id"},
        {"id ..", with("id", "\"..\""), ModOpenError::IncorrectManifestFieldType, "id"},
        {"id with /", with("id", "\"../x\""), ModOpenError::IncorrectManifestFieldType, "id"},
        {"id with \\", with("id", "\"a\\\\b\""), ModOpenError::IncorrectManifestFieldType, "id"},
        {"id with :", with("id", "\"c:x\""), ModOpenError::IncorrectManifestFieldType, "id"},
        {"id with NUL", with("id", "\"a\\u0000b\""), ModOpenError::IncorrectManifestFieldType, "id"},
        {"id with dots inside", with("id", "\"my.mod\""), ModOpenError::Good, ""},
    };
    for (const ManifestCase& c : cases) {
        // Both outputs are new for each row. A parameter left over from the row before could
        // otherwise hide one that the parser failed to set or should have left empty.
        recomp::mods::ModManifest manifest;
        std::string param;
        // EXPECT rather than ASSERT lets the remaining rows run after a failure. The parse has to
        // stay in a statement before the next check, since it is what fills `param`.
        EXPECT_EQ(parse_text(c.text, manifest, param), c.code) << c.what;
        EXPECT_EQ(param, c.param) << c.what;
    }
}

TEST(ModManifestTest, FillsTheRecordWithVersionsDependenciesAndLibraries) {
    // The input is arranged so that order and duplicates show: "a" is both a required and an
    // optional dependency, and "zlib" is written before "alib".
    const std::string text = kit::ModBuilder("m")
                                 .set("version", "\"2.10.3-beta.1\"")
                                 .set("minimum_recomp_version", "\"0.1.7+build5\"")
                                 .set("dependencies", "[\"a\", \"b:1.2.0\", \"*\"]")
                                 .set("optional_dependencies", "[\"a:3.0.0\", \"_c9\"]")
                                 .set("native_libraries", "{\"zlib\": [\"f\", \"g\"], \"alib\": []}")
                                 .set("custom_gamemode", "true")
                                 .manifest();
    recomp::mods::ModManifest m;
    std::string param;
    // Stops here on failure, as the checks below would only read a record that was never filled.
    ASSERT_EQ(parse_text(text, m, param), ModOpenError::Good);
    EXPECT_EQ(m.game_ids, std::vector<std::string>{"morva"});
    EXPECT_EQ(m.version.major, 2u);
    EXPECT_EQ(m.version.minor, 10u);
    EXPECT_EQ(m.version.patch, 3u);
    // The suffix keeps its leading sign, and its own dot doesn't count as a fourth number:
    // `2.10.3-beta.1` splits into 2, 10, 3 and `-beta.1`.
    EXPECT_EQ(m.version.suffix, "-beta.1");
    EXPECT_EQ(recomp::mods::version_to_text(m.minimum_recomp_version), "0.1.7+build5");
    // Required entries come first and optional ones follow, each group in written order: a, b, *,
    // then a and _c9, at positions 0 to 4. The size must hold before the indexing below.
    ASSERT_EQ(m.dependencies.size(), 5u);
    EXPECT_EQ(m.dependencies[0].mod_id, "a");
    // A dependency written without a version gets 0.0.0.
    EXPECT_EQ(recomp::mods::version_to_text(m.dependencies[0].version), "0.0.0");
    EXPECT_EQ(recomp::mods::version_to_text(m.dependencies[1].version), "1.2.0");
    EXPECT_FALSE(m.dependencies[2].optional);
    EXPECT_TRUE(m.dependencies[3].optional);
    EXPECT_EQ(m.dependencies[3].mod_id, "a") << "the same id again is a second entry";
    // "a" sits at positions 0 and 3, and the lookup keeps the first. If the later one won, the
    // required dependency would be looked up as optional.
    EXPECT_EQ(m.dependencies_by_id.at("a"), 0u) << "the required entry's position";
    EXPECT_EQ(m.dependencies_by_id.at("_c9"), 4u);
    ASSERT_EQ(m.native_libraries.size(), 2u);
    EXPECT_EQ(m.native_libraries[0].name, "alib") << "ascending key order";
    // The exports inside one library keep their written order; only the libraries are sorted.
    EXPECT_EQ(m.native_libraries[1].exports, (std::vector<std::string>{"f", "g"}));
    EXPECT_TRUE(m.enabled_by_default) << "enabled unless the manifest says otherwise";
    EXPECT_TRUE(m.custom_gamemode);
}

TEST(ModManifestTest, OpenErrorTextsNameEveryCode) {
    using recomp::mods::mod_open_error_text;
    EXPECT_EQ(mod_open_error_text(ModOpenError::Good), "Good");
    EXPECT_EQ(mod_open_error_text(ModOpenError::InvalidZip), "Mod is an invalid zip file");
    EXPECT_EQ(mod_open_error_text(ModOpenError::MissingManifestField), "Missing required field in mod.json");
    EXPECT_EQ(mod_open_error_text(ModOpenError::DuplicateEnumStrings),
              "Duplicate enum strings found in mod.json (enum strings are case insensitive)");
    // A value without a text of its own must still give a usable message, so the number itself is
    // printed in decimal.
    EXPECT_EQ(mod_open_error_text(static_cast<ModOpenError>(21)), "Unknown mod opening error: 21");
}

}  // namespace
