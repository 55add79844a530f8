/*
 * Puts ROM images and save files through the real file system and checks both the results and the
 * bytes left on disk. An image goes from a scratch folder through check_and_store_rom to the
 * stored copy, which check_all_stored_roms verifies again and reopen_stored_rom loads into
 * rom_image. The game registry and config folder outlive a single test, so the fixture sets them
 * up afresh and registers one game whose hash matches its sample image. Some cases that could
 * block or that end the process run in a forked child. The last tests cover writing, finalising
 * and falling back with backup files.
 */
#include <gtest/gtest.h>
#include <xxhash.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kit.h"
#include "recomp/backup_files.h"
#include "recomp/games.h"
#include "recomp/mods.h"

namespace {
namespace fs = std::filesystem;

struct Dir {
    Dir() {
        std::string t = (fs::temp_directory_path() / "morva-games-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~Dir() { fs::remove_all(path); }
    fs::path path;
};

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
// Replaces old contents; the temporary stream closes at the end of the statement, so the bytes are
// there for the next one to read.
void spit(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Big-endian image with "MORVA_QUENNITH" at 0x20.
std::string image(std::size_t size, char fill) {
    std::string s(size, fill);
    s[0] = '\x80', s[1] = '\x37', s[2] = '\x12', s[3] = '\x40';
    // Fourteen bytes replace fourteen, so the length stays as asked; size must be at least 0x2E
    // for the name to fit.
    s.replace(0x20, 14, "MORVA_QUENNITH");
    return s;
}
std::string padded(std::string s) {
    // Rounds up to a multiple of four: 0x1002 + 3 is 0x1005, and clearing the low two bits gives
    // 0x1004. A size already divisible by four stays.
    s.resize((s.size() + 3) & ~std::size_t{3}, '\0');
    return s;
}

class GamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        recomp::reset_games_for_test();
        recomp::set_config_folder(dir.path);
        good = image(0x1002, 'g');  // 4n + 2 bytes: padded before hashing
        const std::string p = padded(good);
        // Taken over the padded big-endian bytes, the form in which an image is compared and
        // stored; a hash of good itself would not match.
        entry.rom_hash = XXH3_64bits(p.data(), p.size());
        entry.internal_name = "MORVA_QUENNITH";
        entry.display_name = "Test";
        entry.game_id = "test.game";
        entry.mod_game_id = "test";
        recomp::register_game(entry);
    }
    Dir dir;
    std::string good;
    recomp::GameEntry entry;
};

TEST_F(GamesTest, CheckResults) {
    // Padded first, because the loops swap whole groups: on 0x1002 bytes the four-byte loop would
    // index past the end. The leading 80 37 12 40 becomes 37 80 40 12 in swapped16 and 40 12 37 80
    // in swapped32.
    std::string swapped16 = padded(good), swapped32 = padded(good);
    for (std::size_t i = 0; i < swapped16.size(); i += 2) std::swap(swapped16[i], swapped16[i + 1]);
    for (std::size_t i = 0; i < swapped32.size(); i += 4)
        std::swap(swapped32[i], swapped32[i + 3]), std::swap(swapped32[i + 1], swapped32[i + 2]);
    std::string other = image(0x1000, 'o');
    other.replace(0x20, 5, "OTHER");
    spit(dir.path / "good.z64", good);
    spit(dir.path / "h.v64", swapped16);
    spit(dir.path / "w.n64", swapped32);
    // Right name but other contents, so the hash does not match: IncorrectVersion, where the
    // renamed image gives IncorrectRom.
    spit(dir.path / "release.z64", image(0x1000, 'r'));
    spit(dir.path / "other.z64", other);
    spit(dir.path / "tiny.z64", "\x80\x37");
    spit(dir.path / "empty.z64", "");
    // Eight bytes, a whole number of words, so the refusal comes from the leading bytes and not
    // from an odd length.
    spit(dir.path / "zip.z64", "PK\x03\x04....");
    struct Case {
        const char* file;
        const char* game;
        recomp::RomCheck result;
    };
    const Case cases[] = {
        {"good.z64", "test.game", recomp::RomCheck::Valid},
        {"h.v64", "test.game", recomp::RomCheck::Valid},
        {"w.n64", "test.game", recomp::RomCheck::Valid},
        {"release.z64", "test.game", recomp::RomCheck::IncorrectVersion},
        {"other.z64", "test.game", recomp::RomCheck::IncorrectRom},
        {"tiny.z64", "test.game", recomp::RomCheck::NotARom},
        {"zip.z64", "test.game", recomp::RomCheck::NotARom},
        {"empty.z64", "test.game", recomp::RomCheck::ErrorOpening},
        {"missing.z64", "test.game", recomp::RomCheck::ErrorOpening},
        {"missing.z64", "unknown.game", recomp::RomCheck::GameNotFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recomp::check_and_store_rom(dir.path / c.file, c.game), c.result) << c.file;
        if (c.result == recomp::RomCheck::Valid) {
            EXPECT_EQ(slurp(recomp::stored_rom_path("test.game")), padded(good)) << c.file;
            EXPECT_EQ(slurp(recomp::stored_rom_path("test.game")).size(), 0x1004u);
        }
    }
    EXPECT_FALSE(fs::exists(recomp::stored_rom_path("test.game").string() + ".tmp"));
}

TEST_F(GamesTest, ShortImageWithoutTheNameIsAnotherGame) {
    // The literal is split because \x40abcd would be read as one long hex escape. The image has
    // valid leading bytes but ends after 8, before the name's place at 0x20.
    spit(dir.path / "short.z64", std::string("\x80\x37\x12\x40", 4) + "abcd");
    EXPECT_EQ(recomp::check_and_store_rom(dir.path / "short.z64", "test.game"), recomp::RomCheck::IncorrectRom);
}

TEST_F(GamesTest, FoldersFifosAndHugeFilesAreRefusedWithoutReading) {
    fs::create_directory(dir.path / "folder.z64");
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open of this
    // one would hang the test.
    mkfifo((dir.path / "fifo.z64").c_str(), 0600);
    {
        std::ofstream f(dir.path / "huge.z64", std::ios::binary);
        // Seeking past the end and writing one byte makes a file of 64 MiB + 2 bytes without
        // writing out the rest.
        f.seekp((64 << 20) + 1);
        f.put('x');
    }
    EXPECT_EQ(recomp::check_and_store_rom(dir.path / "folder.z64", "test.game"), recomp::RomCheck::ErrorOpening);
    EXPECT_EQ(recomp::check_and_store_rom(dir.path / "fifo.z64", "test.game"), recomp::RomCheck::ErrorOpening);
    EXPECT_EQ(recomp::check_and_store_rom(dir.path / "huge.z64", "test.game"), recomp::RomCheck::NotARom);
}

TEST_F(GamesTest, AcceptedImageWhoseCopyCannotBeWrittenIsNotReportedAsStored) {
    spit(dir.path / "good.z64", good);
    // The folder has an entry in it, so neither a rename over it nor a plain remove can clear it
    // out of the way.
    fs::create_directories(recomp::stored_rom_path("test.game") / "blocker");  // a folder where the copy goes
    testing::internal::CaptureStderr();
    EXPECT_EQ(recomp::check_and_store_rom(dir.path / "good.z64", "test.game"), recomp::RomCheck::ErrorStoring);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Stored ROM: cannot replace " +
                                                          recomp::stored_rom_path("test.game").string() + ": " +
                                                          std::strerror(EISDIR) + "\n")
        << "which file and why";
    testing::internal::CaptureStderr();
    recomp::check_all_stored_roms();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Stored ROM " + recomp::stored_rom_path("test.game").string() + " is not a file; it is ignored\n");
    EXPECT_FALSE(recomp::game_has_valid_rom("test.game"));
    EXPECT_FALSE(recomp::reopen_stored_rom("test.game"));
}

TEST_F(GamesTest, StoredCopyRecheckDeletesADamagedCopy) {
    spit(dir.path / "good.z64", good);
    ASSERT_EQ(recomp::check_and_store_rom(dir.path / "good.z64", "test.game"), recomp::RomCheck::Valid);
    std::string damaged = slurp(recomp::stored_rom_path("test.game"));
    // One flipped bit keeps the size, so it takes the hash to give the damage away.
    damaged[0x100] ^= 1;
    spit(recomp::stored_rom_path("test.game"), damaged);
    recomp::check_all_stored_roms();
    EXPECT_FALSE(recomp::game_has_valid_rom("test.game"));
    EXPECT_FALSE(fs::exists(recomp::stored_rom_path("test.game")));
    EXPECT_FALSE(recomp::reopen_stored_rom("test.game"));
    EXPECT_TRUE(recomp::rom_image().empty());

    ASSERT_EQ(recomp::check_and_store_rom(dir.path / "good.z64", "test.game"), recomp::RomCheck::Valid);
    recomp::check_all_stored_roms();
    EXPECT_TRUE(recomp::game_has_valid_rom("test.game"));
    EXPECT_TRUE(recomp::reopen_stored_rom("test.game"));
    EXPECT_EQ(std::string(recomp::rom_image().begin(), recomp::rom_image().end()), padded(good));
}

TEST_F(GamesTest, RegistrationKeepsTheFirstRecordAndListsGames) {
    recomp::GameEntry second = entry;
    second.display_name = "Second";
    recomp::register_game(second);
    EXPECT_EQ(recomp::find_game("test.game")->display_name, "Test");
    // Same hash and internal name as the first game but another game_id; the image stored for
    // test.game does not count for it, hence the (No ROM) below.
    recomp::GameEntry b = entry;
    b.game_id = "b.game";
    b.display_name = "Bee";
    b.mod_game_id = "bee";
    recomp::register_game(b);
    spit(dir.path / "good.z64", good);
    recomp::check_and_store_rom(dir.path / "good.z64", "test.game");
    recomp::check_all_stored_roms();
    testing::internal::CaptureStderr();
    recomp::list_games();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\"bee\" (Bee) (No ROM)\n\"test\" (Test)\n");
    const auto ids = recomp::mods::registered_mod_game_ids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "bee"), ids.end());
}

// The stored copy's temporary file is made fresh: a link at its name is never written
// through (the file it leads to keeps its bytes) and a FIFO there is never waited on.
TEST_F(GamesTest, AStoredCopyIsNeverWrittenThroughWhatStandsAtItsTemporaryName) {
    spit(dir.path / "good.z64", good);
    const fs::path tmp = recomp::stored_rom_path("test.game").string() + ".tmp";
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a link");
        std::error_code ec;
        // Clears the copy left by the first round, so the comparison at the end proves that the
        // second round wrote its own.
        fs::remove(recomp::stored_rom_path("test.game"), ec);
        spit(dir.path / "elsewhere", "keep me");
        if (fifo) ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
        else fs::create_symlink(dir.path / "elsewhere", tmp);
        // A blocked open would hang the whole test run, so the store runs in a child with a 20
        // second limit; its result comes back as a printed number, and the files are checked from
        // here.
        const kit::ChildResult r = kit::run_forked(
            [&] { std::printf("%d", int(recomp::check_and_store_rom(dir.path / "good.z64", "test.game"))); },
            std::chrono::seconds(20));
        ASSERT_FALSE(r.timed_out) << "waited";
        EXPECT_EQ(r.out, std::to_string(int(recomp::RomCheck::Valid)));
        EXPECT_EQ(slurp(dir.path / "elsewhere"), "keep me");
        // symlink_status looks at the name itself; plain exists would follow a link to its target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
        EXPECT_FALSE(fs::is_symlink(recomp::stored_rom_path("test.game")));
        EXPECT_EQ(slurp(recomp::stored_rom_path("test.game")), padded(good));
    }
}

TEST_F(GamesTest, EmptyDisplayNameIsFatal) {
    recomp::GameEntry bad = entry;
    bad.display_name.clear();
    // register_game ends the process here, so it takes a child to show the exit code and message.
    auto r = kit::run_forked([&] { recomp::register_game(bad); });
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "Game display name was not set.\nExiting with exit status '1'. Function register_game, at file "
              "lib/runtime/recomp/src/recomp:78\n");
}

// A target that is there but cannot be read (a FIFO in its place) cannot be kept as the
// backup: it is not replaced, by either way of writing, and nothing waits on it.
TEST(BackupFilesTest, ATargetThatCannotBeKeptIsNotReplaced) {
    Dir dir;
    const fs::path p = dir.path / "save.bin";
    ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
    const kit::ChildResult r = kit::run_forked(
        [&] {
            std::string error;
            const bool whole = recomp::write_file_with_backup(p, "new", &error);
            { recomp::open_output_file_with_backup(p, std::ios::binary) << "new"; }
            const bool streamed = recomp::finalize_output_file_with_backup(p);
            std::printf("%d %d %s", int(whole), int(streamed), error.c_str());
        },
        std::chrono::seconds(20));
    ASSERT_FALSE(r.timed_out) << "waited";
    EXPECT_EQ(r.out, "0 0 cannot read " + p.string() + ": not a regular file");
    EXPECT_TRUE(fs::is_fifo(p));
    EXPECT_FALSE(fs::exists(recomp::backup_path(p)));
}

TEST(BackupFilesTest, WriteReadAndFallBack) {
    Dir dir;
    const fs::path p = dir.path / "save.bin";
    // The inner block closes the stream first, so all the bytes are in the temporary file before
    // finalising puts it in place.
    auto write = [&](const std::string& text) {
        {
            auto f = recomp::open_output_file_with_backup(p, std::ios::binary);
            f << text;
        }
        return recomp::finalize_output_file_with_backup(p);
    };
    auto read = [&] {
        auto f = recomp::open_input_file_with_backup(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    ASSERT_TRUE(write("first"));
    EXPECT_FALSE(fs::exists(recomp::backup_path(p)));
    EXPECT_FALSE(fs::exists(recomp::temp_path(p)));
    EXPECT_EQ(slurp(p), "first");
    ASSERT_TRUE(write("second"));
    // A finalised write moves the contents one step back: first goes to the backup as second takes
    // its place.
    EXPECT_EQ(slurp(recomp::backup_path(p)), "first");
    EXPECT_EQ(slurp(p), "second");
    // With the file gone, reading falls back to the backup, which is one write older.
    fs::remove(p);
    EXPECT_EQ(read(), "first");
    // A write that is never finalised leaves the file and the backup as they were.
    spit(p, "second");
    {
        auto f = recomp::open_output_file_with_backup(p, std::ios::binary);
        f << "interrupted";
    }
    EXPECT_EQ(slurp(p), "second");
    EXPECT_EQ(slurp(recomp::backup_path(p)), "first");
    ASSERT_TRUE(write("third"));  // the stale temporary file is replaced
    EXPECT_EQ(slurp(p), "third");
    // The backup takes what stood in the file before this write, second, and nothing of the
    // interrupted text.
    EXPECT_EQ(slurp(recomp::backup_path(p)), "second");
    // Finalising without a temporary file fails and changes nothing.
    EXPECT_FALSE(recomp::finalize_output_file_with_backup(p));
    EXPECT_EQ(slurp(p), "third");
}

}  // namespace
