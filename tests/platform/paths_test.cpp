/*
 * Checks how base folders are resolved from the environment. Each test first pins the variables it
 * depends on with scoped overrides, so the results do not depend on the account running it. An
 * absolute XDG value wins, otherwise a default below the home folder applies, and application
 * folders are one plain name appended to that base.
 */
#include <gtest/gtest.h>

#include "kit.h"
#include "platform/paths.h"

namespace {

using platform::KnownFolder;

TEST(KnownFolders, FollowTheXdgVariablesAndDefaults) {
    kit::ScopedEnv home("HOME", "/home/tester");
    struct Case {
        KnownFolder kind;
        const char* variable;
        const char* fallback;
    };
    for (const Case& c : {Case{KnownFolder::data, "XDG_DATA_HOME", "/home/tester/.local/share"},
                          Case{KnownFolder::config, "XDG_CONFIG_HOME", "/home/tester/.config"},
                          Case{KnownFolder::cache, "XDG_CACHE_HOME", "/home/tester/.cache"},
                          Case{KnownFolder::state, "XDG_STATE_HOME", "/home/tester/.local/state"}}) {
        SCOPED_TRACE(c.variable);
        {
            kit::ScopedEnv set(c.variable, "/srv/xdg");
            EXPECT_EQ(platform::known_folder(c.kind), "/srv/xdg");
        }
        {
            // The fallback column is built on the HOME set above, so the two must change together.
            kit::ScopedEnv unset(c.variable, nullptr);
            EXPECT_EQ(platform::known_folder(c.kind), c.fallback);
        }
        {
            // Relative and empty values are not valid base folders: the default applies.
            kit::ScopedEnv relative(c.variable, "relative/dir");
            EXPECT_EQ(platform::known_folder(c.kind), c.fallback);
            kit::ScopedEnv empty(c.variable, "");
            EXPECT_EQ(platform::known_folder(c.kind), c.fallback);
        }
    }
}

TEST(KnownFolders, HomeFallsBackToThePasswordDatabase) {
    kit::ScopedEnv home("HOME", nullptr);
    // Cleared too, since a value set here would win and the default below the home folder would
    // not be reached.
    kit::ScopedEnv data("XDG_DATA_HOME", nullptr);
    auto folder = platform::home_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_EQ(platform::known_folder(KnownFolder::data), folder / ".local/share");
}

TEST(KnownFolders, AppFolderTakesOnlyPlainNames) {
    kit::ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(platform::app_folder(KnownFolder::data), "/srv/data/MorvaVelmaran");
    EXPECT_EQ(platform::app_folder(KnownFolder::data, "prism"), "/srv/data/prism");
    for (const char* bad : {"", ".", "..", "a/b", "/abs"}) EXPECT_TRUE(platform::app_folder(KnownFolder::data, bad).empty()) << bad;
    // The explicit length 3 keeps the zero byte in the view; built from the bare literal it would
    // end after "a", a plain name.
    EXPECT_TRUE(platform::app_folder(KnownFolder::data, std::string_view("a\0b", 3)).empty());
}

}  // namespace
