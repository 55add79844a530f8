// The achievements file: reading once, damaged lines, the rewrite in id order, failed writes
// and a file that cannot be read.
#include <sys/stat.h>

#include <random>

#include "ach_fixture.h"
#include "fuzz.h"
#include "platform/files.h"

namespace {

using namespace achtest;

class AchFile : public AchTest {
protected:
    // load_achievements reads the file once until reset_achievements, so a test that loads a
    // second text must reset in between.
    void load_text(const std::string& text) {
        write_file(file(), text);
        ach::load_achievements();
    }
};

TEST_F(AchFile, PathBesideThePakFile) {
    EXPECT_EQ(ach::achievements_file_path(), dir_.path() / "achievements-morva.txt");
    // The pak file's name without its extension becomes the end of the achievements file's name,
    // which keeps separate pak files' achievements apart in one folder.
    morva_saves_set_path(dir_.path() / "morva-plus.mpk");
    EXPECT_EQ(ach::achievements_file_path().filename(), "achievements-morva-plus.txt");
}

TEST_F(AchFile, LinesAsRead) {
    struct Case {
        const char* text;
        int32_t fights;
        std::map<std::string, std::string> unlocked;
    };
    const Case cases[] = {
        {"fights_won  12\n", 12, {}},
        {"fights_won\n", 7, {}},
        {"fights_won x\n", 0, {}},
        {"fights_won -3\r\nunlocked story_x\r\n", -3, {{"story_x", ""}}},
        {"unlocked a 1\nunlocked a 2\n", 7, {{"a", "2"}}},
        {"unlocked \n", 7, {{"", ""}}},
        {"unlocked\n# header\n\njunk \x01\xff\nunlocked b two words", 7, {{"b", "two words"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ach::reset_achievements();
        // A start value no case writes, so the result tells a skipped line from a parsed one:
        // "fights_won" with nothing after it leaves 7, while "fights_won x" is taken as a count
        // and gives 0. Likewise "unlocked " with its blank records an empty id, and "unlocked"
        // without it is ignored.
        ach::achievement_state().fights_won = 7;
        load_text(c.text);
        EXPECT_EQ(ach::achievement_state().fights_won, c.fights);
        EXPECT_EQ(ach::achievement_state().unlocked, c.unlocked);
    }
}

TEST_F(AchFile, ReadOncePerRunAndNotBeforeTheFolderIsKnown) {
    // Without a saves path the load must not count as done, or the file would never be read once
    // the path is set.
    morva_saves_set_path({});
    ach::load_achievements();
    EXPECT_FALSE(ach::achievement_state().file_read);
    morva_saves_set_path(dir_.path() / "morva.mpk");
    ach::load_achievements();  // missing: nothing, and not looked for again
    EXPECT_TRUE(ach::achievement_state().file_read);
    load_text("fights_won 5\n");
    EXPECT_EQ(ach::achievement_state().fights_won, 0);
}

TEST_F(AchFile, AWriteFirstReadsTheFileAndWaitsForTheSavesFolder) {
    morva_saves_set_path({});
    // Unlocked before the file could be read. The later save has to merge: brewer comes from
    // memory, the 8 fights and keymaster from the file.
    ach::unlock_achievement("brewer");
    EXPECT_FALSE(ach::save_achievements());
    // A relative name, so it looks in the current folder: this is what an empty pak name would
    // produce.
    EXPECT_FALSE(fs::exists("achievements-.txt"));
    morva_saves_set_path(dir_.path() / "morva.mpk");
    write_file(file(), "fights_won 8\nunlocked keymaster 2026-01-01 00:00\n");
    EXPECT_TRUE(ach::save_achievements());
    // The date of brewer comes from the fixture's fixed_time: tm_year 126 is 2026 and tm_mon 2 is
    // March, as months count from 0.
    EXPECT_EQ(read_file(file()),
              "# Morva Velmaran achievements (morva)\nfights_won 8\nunlocked brewer 2026-03-01 18:45\n"
              "unlocked keymaster 2026-01-01 00:00\n");
}

TEST_F(AchFile, RewriteKeepsOneLinePerIdInIdOrder) {
    // The later of two lines for one id wins, so story_x keeps the February date. story_e has no
    // date and is written back with only the blank after its id.
    load_text("unlocked story_x 2026-01-01 10:00\nunlocked story_x 2026-02-02 11:00\nunlocked story_e\n");
    ach::unlock_achievement("story_whole");
    ach::unlock_achievement("story_spirit");
    ASSERT_TRUE(ach::save_achievements());
    EXPECT_EQ(read_file(file()),
              "# Morva Velmaran achievements (morva)\nfights_won 0\n"
              "unlocked story_e \n"
              "unlocked story_spirit 2026-03-01 18:45\n"
              "unlocked story_whole 2026-03-01 18:45\n"
              "unlocked story_x 2026-02-02 11:00\n");
}

TEST_F(AchFile, FirstWatchedFightCreatesTheFile) {
    through_grace();
    ASSERT_FALSE(fs::exists(file()));
    // Ending in mode 1 instead of the default 6 adds no win, yet the file is written, with a count
    // of 0.
    fight(2, 1);  // lost, not fled
    EXPECT_EQ(read_file(file()), "# Morva Velmaran achievements (morva)\nfights_won 0\n");
}

// The probe receives only the step and the side it's called on, so the step to fail is passed
// through this global; -1 matches none.
int g_fail_step = -1;
int failing_probe(platform::WriteStep step, bool after) {
    // Fails the chosen step before it runs; 0 lets every other call go on.
    return !after && static_cast<int>(step) == g_fail_step ? EIO : 0;
}

TEST_F(AchFile, EveryFailedWriteStepLeavesTheOldFile) {
    const std::string old = "# Morva Velmaran achievements (morva)\nfights_won 3\nunlocked keymaster 2026-01-01 00:00\n";
    for (auto step : {platform::WriteStep::open, platform::WriteStep::write, platform::WriteStep::sync,
                      platform::WriteStep::close, platform::WriteStep::rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        ach::reset_achievements();
        load_text(old);
        ach::unlock_achievement("brewer");
        g_fail_step = static_cast<int>(step);
        platform::set_write_step_probe(failing_probe);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ach::save_achievements());
        const std::string err = testing::internal::GetCapturedStderr();
        // Taken out before the checks, so that a failure in them can't leave the probe active for
        // later tests.
        platform::set_write_step_probe(nullptr);
        EXPECT_NE(err.find("Achievements: cannot write"), std::string::npos) << err;
        EXPECT_EQ(read_file(file()), old);
        EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
        EXPECT_TRUE(unlocked("brewer"));  // kept in memory
    }
}

TEST_F(AchFile, AnUnreadableFileIsNeverReplaced) {
    fs::create_directory(file());  // there, but no file to read
    testing::internal::CaptureStderr();
    ach::load_achievements();
    ach::unlock_achievement("brewer");
    EXPECT_FALSE(ach::save_achievements());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Achievements: cannot read"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_TRUE(unlocked("brewer"));
    // Root may read a file whatever its mode, so taking the permissions away proves something only
    // for other users.
    if (::geteuid() != 0) {
        fs::remove(file());
        write_file(file(), "fights_won 9\n");
        ::chmod(file().c_str(), 0);
        // The failed read above has already settled this run's state; without a reset the new file
        // wouldn't be tried.
        ach::reset_achievements();
        testing::internal::CaptureStderr();
        ach::load_achievements();
        EXPECT_FALSE(ach::save_achievements());
        testing::internal::GetCapturedStderr();
        ::chmod(file().c_str(), 0644);
        EXPECT_EQ(read_file(file()), "fights_won 9\n");
    }
}

// A FIFO in the file's place is refused at once and kept; a FIFO or a link at the temporary
// file's name is replaced, never waited on or written through. Each run in a child with a
// deadline, so that a hang fails the test instead of hanging it.
TEST_F(AchFile, NothingIsWaitedOnOrWrittenThroughALink) {
    kit::TempDir outside;
    const fs::path elsewhere = outside / "notes.txt";
    const fs::path tmp = file().string() + ".tmp";
    const struct {
        const char* what;
        std::function<void()> plant;
        std::string out;  // what the child prints: whether the save was written, then its stderr
    } cases[] = {
        {"a FIFO as the file", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0644), 0); },
         "0 Achievements: cannot read " + file().string() +
             ": not a regular file; it is kept as it is and this run's achievements stay in memory\n"
             "Achievements: " + file().string() + " could not be read, so it is not replaced\n"},
        {"a FIFO at the temporary name", [&] { ASSERT_EQ(::mkfifo(tmp.c_str(), 0644), 0); }, "1 "},
        {"a link at the temporary name", [&] { fs::create_symlink(elsewhere, tmp); }, "1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The error code overload keeps a refused removal from throwing and ending the test.
        std::error_code ec;
        fs::remove(file(), ec);
        fs::remove(tmp, ec);
        // Written anew for each case; if the save followed the link, this text would be
        // overwritten.
        kit::write_file(elsewhere, "keep me");
        c.plant();
        // Reset before the fork, so the child starts with nothing read. What it unlocks stays in
        // its own memory, and the parent judges by its output and the files alone.
        ach::reset_achievements();
        const kit::ChildResult r = kit::run_forked(
            [&] {
                testing::internal::CaptureStderr();
                ach::unlock_achievement("brewer");
                const bool saved = ach::save_achievements();
                const std::string err = testing::internal::GetCapturedStderr();
                // The digit comes first and the captured messages after it, so an expected "1 "
                // means saved and silent.
                std::printf("%d %s", int(saved), err.c_str());
            },
            std::chrono::seconds(20));
        EXPECT_FALSE(r.timed_out) << "waited";
        if (r.timed_out) continue;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(read_file(elsewhere), "keep me");
        if (c.out[0] == '1') {
            // symlink_status doesn't follow links, so a link left in the file's place would fail
            // here.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
            EXPECT_NE(read_file(file()).find("unlocked brewer "), std::string::npos);
        } else {
            EXPECT_TRUE(fs::is_fifo(file()));
        }
    }
    fs::remove(file());
}

TEST_F(AchFile, LargeAndFuzzedFilesKeepTheOtherLines) {
    std::string big(10 << 20, 'x');
    // Breaks the 10 MiB into lines of 996 characters after a first one of 1000, none of which
    // means anything to the reader.
    for (std::size_t i = 1000; i < big.size(); i += 997) big[i] = '\n';
    load_text("unlocked first 1\n" + big + "\nfights_won 4\nunlocked last 2\n");
    EXPECT_EQ(ach::achievement_state().fights_won, 4);
    EXPECT_EQ(ach::achievement_state().unlocked.size(), 2u);

    kit::Fuzz fuzz(0xAC4123, 300);
    for (int i = 0; i < fuzz.cases; i++) {
        SCOPED_TRACE(fuzz.at(i));
        std::string junk(fuzz.rng() % 200, '\0');
        for (char& ch : junk) ch = static_cast<char>(fuzz.rng());
        const char* pieces[] = {"unlocked ", "fights_won ", "\n", "\r", " ", "unlocked", "-", "99999999999999"};
        // The + 1 lets a piece land at the very end too, and makes the modulo valid when junk is
        // empty.
        for (int k = 0; k < 6; k++) junk.insert(fuzz.rng() % (junk.size() + 1), pieces[fuzz.rng() % 8]);
        ach::reset_achievements();
        // The junk stands between line breaks so it can't run into the two real lines. It may form
        // valid lines of its own, so only the two ids are checked, not the number of entries.
        load_text("unlocked kept 1\n" + junk + "\nunlocked alsokept 2\n");
        EXPECT_TRUE(unlocked("kept"));
        EXPECT_TRUE(unlocked("alsokept"));
        EXPECT_TRUE(ach::save_achievements());
    }
}

}  // namespace
