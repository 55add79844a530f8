/*
 * Exercises the JSON configuration body and the ConfigurationFile object that finds, loads and
 * saves it on disk. The first tests run UserConfiguration::read and write on string streams, with
 * no file involved. The fixture tests then point XDG_DATA_HOME at a temporary folder, so that path
 * lookup, folder creation, set-up and saving work on real files there. Records are compared
 * through their JSON text, and hostRecord supplies values unlike the defaults, so a test can tell
 * which of the host, the file or the defaults won.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "config/configuration_file.h"
#include "kit.h"

namespace {

namespace fs = std::filesystem;
using Prism::ConfigurationFile;
using Prism::UserConfiguration;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The exact bytes written for a default record: four-space indent, keys in alphabetical order and
// a newline after the last brace. Comparisons are byte for byte, so a new field or a changed
// default has to be entered here too. 1.7777777910232544 is 16/9 rounded to float precision and
// printed as a double.
constexpr const char* defaultFile = R"({
    "configuration": {
        "antialiasing": "None",
        "aspectRatio": "Original",
        "aspectTarget": 1.7777777910232544,
        "developerMode": false,
        "displayBuffering": 0,
        "downsampleMultiplier": 1,
        "extAspectRatio": "Original",
        "extAspectTarget": 1.7777777910232544,
        "filtering": "AntiAliasedPixelScaling",
        "graphicsAPI": "Automatic",
        "hardwareResolve": "Automatic",
        "idleWorkActive": true,
        "internalColorFormat": "Automatic",
        "refreshRate": "Original",
        "refreshRateTarget": 60,
        "resolution": "WindowIntegerScale",
        "resolutionMultiplier": 2.0,
        "threePointFiltering": true,
        "upscale2D": "ScaledOnly"
    }
}
)";

// Stands in for an equality operator: two records count as equal when their JSON text is equal, so
// a field left out of the JSON would go unnoticed. On a mismatch gtest prints both texts.
std::string dump(const UserConfiguration& c) { return nlohmann::json(c).dump(); }

// A record a host would fill: differs from the defaults in several fields.
UserConfiguration hostRecord() {
    UserConfiguration c;
    c.graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    c.displayBuffering = UserConfiguration::DisplayBuffering::Triple;
    c.resolutionMultiplier = 3.0;
    c.developerMode = true;
    return c;
}

struct Read {
    bool ok;
    UserConfiguration config;
    std::string err;
};

// The record starts as hostRecord() and not as the defaults. Otherwise a read that failed to touch
// the record would look the same as one that filled it with defaults.
Read readText(const std::string& text) {
    std::istringstream in(text);
    Read r{false, hostRecord(), {}};
    ::testing::internal::CaptureStderr();
    r.ok = UserConfiguration::read(r.config, in);
    // Capture has to end after the read and before any assertion on the result, so err holds just
    // what the read printed.
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

TEST(ConfigurationFileBody, WriteIsPrettyPrintedAndRoundTrips) {
    std::ostringstream out;
    ASSERT_TRUE(UserConfiguration::write(UserConfiguration(), out));
    EXPECT_EQ(out.str(), defaultFile);

    std::ostringstream host;
    ASSERT_TRUE(UserConfiguration::write(hostRecord(), host));
    Read back = readText(host.str());
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(dump(back.config), dump(hostRecord()));
    // Exact comparison is intended: the number has to survive the trip through decimal text
    // without losing a bit.
    EXPECT_EQ(back.config.aspectTarget, 1.7777777910232544);
}

TEST(ConfigurationFileBody, ReadCases) {
    struct Case {
        const char* text;
        bool ok;
        const char* message;  // nullptr: nothing printed
    };
    // Missing keys are no error: an empty object, or an empty "configuration", yields the
    // defaults. A wrong type at any of the three levels (root, "configuration", single field)
    // fails the whole read, as do a comment and empty input. Reading stops after the first
    // complete JSON value, which is why trailing text passes.
    for (const Case& c : {
             Case{"{}", true, nullptr},
             Case{R"({"configuration": {}} trailing text, not examined)", true, nullptr},
             Case{"[]", false, "cannot use value() with array"},
             Case{"42", false, "cannot use value() with number"},
             Case{"null", false, "cannot use value() with null"},
             Case{R"({"configuration": "fast"})", false, "cannot use value() with string"},
             Case{R"({"configuration": {"developerMode": 1}})", false, "type must be boolean, but is number"},
             Case{"// comment\n{}", false, "syntax error"},
             Case{"", false, "syntax error"},
         }) {
        Read r = readText(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        // Success and failure alike leave a complete record: defaults where the file has
        // nothing, and on failure the host's values are gone too.
        EXPECT_EQ(dump(r.config), dump(UserConfiguration())) << c.text;
        if (c.message) {
            EXPECT_THAT(r.err, StartsWith("JSON parsing error: ")) << c.text;
            EXPECT_THAT(r.err, HasSubstr(c.message)) << c.text;
            EXPECT_EQ(r.err.back(), '\n');
        } else {
            EXPECT_EQ(r.err, "") << c.text;
        }
    }
}

class ConfigurationFileTest : public ::testing::Test {
protected:
    // Declaration order matters here: members are initialised from top to bottom, and both xdg_
    // and folder_ use data_, while file_ uses folder_.
    kit::TempDir data_;
    kit::ScopedEnv xdg_{"XDG_DATA_HOME", data_.path().c_str()};
    fs::path folder_ = data_ / "MorvaVelmaran" / "prism";
    fs::path file_ = folder_ / "prism.json";
};

TEST_F(ConfigurationFileTest, UserFolderUnderXdgDataHome) {
    EXPECT_EQ(Prism::getUserFolder("prism"), folder_);
    // The name has to be a single plain folder name. A parent reference or a separator gives an
    // empty path, so the result can't land outside the application's own folder.
    EXPECT_TRUE(Prism::getUserFolder("..").empty());
    EXPECT_TRUE(Prism::getUserFolder("a/b").empty());
    {
        // With XDG_DATA_HOME unset, the lookup falls back to .local/share below HOME. The inner
        // scope ends both overrides before the constructor calls below, which expect the fixture's
        // folder again.
        kit::ScopedEnv unset("XDG_DATA_HOME", nullptr);
        kit::ScopedEnv home("HOME", "/home/tester");
        EXPECT_EQ(Prism::getUserFolder("prism"), "/home/tester/.local/share/MorvaVelmaran/prism");
    }

    // The third argument asks for the per-user folder to be looked up when the second, an explicit
    // path, is empty. The last one switches the file on; with false, neither loading nor saving
    // happens.
    ConfigurationFile files("prism", "", true, true);
    const auto& p = files.userPaths();
    EXPECT_EQ(p.userPath, folder_);
    EXPECT_EQ(p.gamesPath, folder_ / "games");
    EXPECT_EQ(p.userConfigPath, file_);
    EXPECT_EQ(p.imguiPath, folder_ / "prism-imgui.ini");
    EXPECT_EQ(p.logPath, folder_ / "prism.log");
    EXPECT_TRUE(fs::is_directory(folder_));  // made with its missing parents

    ConfigurationFile given("prism", data_ / "given", false, true);
    EXPECT_EQ(given.userPaths().userPath, data_ / "given");
    EXPECT_TRUE(fs::is_directory(data_ / "given"));

    // With no explicit path and no lookup there is no folder, and the derived paths stay empty too
    // instead of becoming bare relative names such as "prism.log".
    ConfigurationFile none("prism", "", false, true);
    EXPECT_TRUE(none.userPaths().isEmpty());
    EXPECT_TRUE(none.userPaths().userConfigPath.empty());
    EXPECT_TRUE(none.userPaths().logPath.empty());
}

TEST_F(ConfigurationFileTest, AFolderThatCannotBeMadeIsAFileSystemError) {
    // A regular file in the place of a parent folder makes creating "sub" fail whatever the user's
    // permissions are, so the test also holds when run as root.
    kit::write_file(data_ / "plain-file", "x");
    try {
        ConfigurationFile files("prism", data_ / "plain-file" / "sub", false, true);
        // Reached only if the constructor returns normally; without it a missing exception would
        // pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const fs::filesystem_error& e) {
        // The error names the folder that was asked for, not the parent that got in the way.
        EXPECT_EQ(e.path1(), data_ / "plain-file" / "sub");
    }
}

TEST_F(ConfigurationFileTest, SwitchedOffTheFileIsNeitherReadNorChanged) {
    fs::create_directories(folder_);
    // Both values would show up if the file were read: developerMode matches the host's, but 5000
    // differs from its refresh rate and is also beyond the accepted range.
    const std::string existing = R"({"configuration": {"developerMode": true, "refreshRateTarget": 5000}})";
    kit::write_file(file_, existing);
    auto before = fs::last_write_time(file_);

    // A default-constructed object has to behave like one that was switched off explicitly. The
    // loop variable is a copy of the list element, so the type must stay copyable.
    for (ConfigurationFile files : {ConfigurationFile("prism", "", true, false), ConfigurationFile()}) {
        UserConfiguration c = hostRecord();
        EXPECT_FALSE(files.loadConfiguration(c));
        EXPECT_EQ(dump(c), dump(hostRecord()));
        EXPECT_FALSE(files.saveConfiguration(c));
        // Set-up on a switched-off object is a silent no-op: the host's record stays in force and
        // is not written out either.
        files.loadAtSetup(c);
        EXPECT_EQ(dump(c), dump(hostRecord()));
    }
    EXPECT_EQ(kit::read_file(file_), existing);
    EXPECT_EQ(fs::last_write_time(file_), before);
    EXPECT_FALSE(fs::exists(folder_ / "prism.json.tmp"));
}

TEST_F(ConfigurationFileTest, SetUpCreatesAMissingFileWithTheHostsRecord) {
    ConfigurationFile files("prism", "", true, true);
    UserConfiguration c = hostRecord();
    files.loadAtSetup(c);
    EXPECT_EQ(dump(c), dump(hostRecord()));
    std::ostringstream expected;
    // The expected text comes from the writer itself, whose format the first test pins down; this
    // test only decides whose values go into the new file.
    UserConfiguration::write(hostRecord(), expected);
    EXPECT_EQ(kit::read_file(file_), expected.str());
}

TEST_F(ConfigurationFileTest, SetUpReadsValidatesAndLeavesAGoodFile) {
    ConfigurationFile files("prism", "", true, true);
    const std::string text = R"({"configuration": {"graphicsAPI": "Metal", "refreshRateTarget": 5000}})";
    kit::write_file(file_, text);
    UserConfiguration c = hostRecord();
    files.loadAtSetup(c);
    // Neither the file's Metal nor the host's Vulkan survives: the file's record wins first, and
    // validation then turns Metal into Automatic.
    EXPECT_EQ(c.graphicsAPI, UserConfiguration::GraphicsAPI::Automatic);
    // Validation clamps to the upper limit, so 5000 becomes 1000 in memory while the file keeps
    // 5000.
    EXPECT_EQ(c.refreshRateTarget, 1000);
    EXPECT_FALSE(c.developerMode);  // the file's record replaces the host's
    EXPECT_EQ(kit::read_file(file_), text);  // not rewritten
}

TEST_F(ConfigurationFileTest, SetUpReplacesAMalformedFileWithDefaults) {
    ConfigurationFile files("prism", "", true, true);
    // An empty file exists but is not valid JSON. Unlike a missing file, which receives the host's
    // record, it is overwritten with the defaults, and the host's values are lost in memory as
    // well.
    kit::write_file(file_, "");
    UserConfiguration c = hostRecord();
    ::testing::internal::CaptureStderr();
    files.loadAtSetup(c);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), StartsWith("JSON parsing error: "));
    EXPECT_EQ(dump(c), dump(UserConfiguration()));
    EXPECT_EQ(kit::read_file(file_), defaultFile);
}

TEST_F(ConfigurationFileTest, SaveReplacesThroughATemporarySibling) {
    ConfigurationFile files("prism", "", true, true);
    ASSERT_TRUE(files.saveConfiguration(UserConfiguration()));
    // Another name for the old file keeps its bytes: the file was replaced, not rewritten.
    fs::create_hard_link(file_, folder_ / "old");
    // The second save has to move a new file over the name. Had it written into the existing one,
    // "old" would show the host's values, since both names share the same data.
    ASSERT_TRUE(files.saveConfiguration(hostRecord()));
    EXPECT_EQ(kit::read_file(folder_ / "old"), defaultFile);
    UserConfiguration back;
    EXPECT_TRUE(files.loadConfiguration(back));
    EXPECT_EQ(dump(back), dump(hostRecord()));
    EXPECT_FALSE(fs::exists(folder_ / "prism.json.tmp"));

    // When the temporary cannot be written the save fails and the last good file stays.
    fs::create_directory(folder_ / "prism.json.tmp");
    // A directory now occupies the temporary's name, so it can't be opened for writing. The
    // failure comes before the real file is touched.
    EXPECT_FALSE(files.saveConfiguration(UserConfiguration()));
    EXPECT_TRUE(files.loadConfiguration(back));
    EXPECT_EQ(dump(back), dump(hostRecord()));
}

TEST_F(ConfigurationFileTest, SaveRemakesAMissingFolder) {
    ConfigurationFile files("prism", "", true, true);
    // The constructor already made the folder, so removing it here shows that a save makes it
    // again instead of relying on set-up.
    fs::remove_all(folder_);
    EXPECT_TRUE(files.saveConfiguration(UserConfiguration()));
    EXPECT_EQ(kit::read_file(file_), defaultFile);
}

}  // namespace
