// Files of texture packs: where a pack is found, folders and archives, names refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <minizip/zip.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kit.h"
#include "pack_files.h"

namespace {
namespace fs = std::filesystem;

void write_zip(const fs::path& path, const std::map<std::string, std::string>& entries) {
    zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : entries) {
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, content.data(), unsigned(content.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Writes the archive's central directory; before this call no reader could find the entries.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

void write_folder_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    kit::write_file(path, text);
}

std::string read_text(const std::string& pack, const std::string& file) {
    std::vector<uint8_t> bytes;
    if (!morva::read_pack_file(pack, file, bytes)) return "<none>";
    return std::string(bytes.begin(), bytes.end());
}

void set_time(const fs::path& path, int seconds_ago) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

// Both pack folders lie in a temporary directory and are searched in the order given in SetUp.
// TearDown empties that list before dir_ is destroyed, so no later test is pointed at this one's
// folders.
class PackFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(beside_program());
        fs::create_directories(in_settings());
        morva::set_pack_search_folders_for_test({beside_program(), in_settings()});
    }
    void TearDown() override { morva::set_pack_search_folders_for_test({}); }
    fs::path beside_program() const { return dir_.path() / "exe" / "texture-packs"; }
    fs::path in_settings() const { return dir_.path() / "settings" / "texture-packs"; }
    kit::TempDir dir_;
};

TEST_F(PackFiles, FolderBesideTheProgramBeatsAnArchiveInTheSettingsFolder) {
    write_folder_file(beside_program() / "hd-ui" / "info.txt", "folder");
    // The archive is written after the folder, and still the folder wins: between search folders
    // the order decides, not the age.
    write_zip(in_settings() / "hd-ui.rtz", {{"info.txt", "archive"}});
    EXPECT_EQ(morva::pack_folder("hd-ui"), beside_program() / "hd-ui");
    EXPECT_EQ(read_text("hd-ui", "info.txt"), "folder");
    // Only in the second folder: found there.
    write_zip(in_settings() / "hd-world.rtz", {{"info.txt", "world"}});
    EXPECT_EQ(read_text("hd-world", "info.txt"), "world");
    EXPECT_EQ(morva::pack_folder("missing"), fs::path());
    EXPECT_EQ(read_text("missing", "info.txt"), "<none>");
}

// Inside one search folder the time stamps decide, and an exact tie goes to the archive.
TEST_F(PackFiles, TheLaterWrittenOfFolderAndArchiveWins) {
    struct Case {
        const char* name;
        int folder_age;   // seconds ago
        int archive_age;
        const char* expected;
    };
    const Case cases[] = {
        {"folder-newer", 10, 100, "folder"},
        {"archive-newer", 100, 10, "archive"},
        {"same-time", 50, 50, "archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = in_settings() / c.name;
        write_folder_file(folder / "a.txt", "folder");
        fs::path archive = in_settings() / c.name;
        archive += ".rtz";
        write_zip(archive, {{"a.txt", "archive"}});
        // Set after a.txt is written, since creating a file in a folder renews the folder's own
        // time. That time is what counts: in the second case a.txt is brand new, and yet the
        // archive of 10 seconds ago beats the folder of 100.
        set_time(folder, c.folder_age);
        // Same age: the very same time stamp on both.
        if (c.folder_age == c.archive_age) {
            // Two calls of set_time would read the clock at two moments and give no exact tie.
            fs::last_write_time(archive, fs::last_write_time(folder));
        } else {
            set_time(archive, c.archive_age);
        }
        EXPECT_EQ(read_text(c.name, "a.txt"), c.expected);
    }
}

TEST_F(PackFiles, ArchiveEntriesMatchWithoutCaseAndSubfoldersWork) {
    write_zip(in_settings() / "art.rtz", {{"Text/Page-Words.JSON", "{}"}, {"Exact.txt", "exact"}});
    EXPECT_EQ(read_text("art", "text/page-words.json"), "{}");
    EXPECT_EQ(read_text("art", "Exact.txt"), "exact");
    EXPECT_EQ(read_text("art", "absent.txt"), "<none>");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end at once.
    write_folder_file(beside_program() / "loose" / "sub" / "b.bin", std::string("\x00\x01\x02", 3));
    // Filled beforehand to show that a read replaces the contents: the result is 3 bytes, not 5.
    std::vector<uint8_t> bytes = {9, 9};
    ASSERT_TRUE(morva::read_pack_file("loose", "sub/b.bin", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 2}));
}

TEST_F(PackFiles, ArchiveThatFailedToOpenStaysFailed) {
    const fs::path archive = in_settings() / "broken.rtz";
    kit::write_file(archive, "this is not a zip archive at all");
    // This first read makes the failure stick, so it has to come before the repair.
    EXPECT_EQ(read_text("broken", "a.txt"), "<none>");
    // Repaired on disk: the remembered failure holds for the rest of the run.
    fs::remove(archive);
    write_zip(archive, {{"a.txt", "fixed"}});
    EXPECT_EQ(read_text("broken", "a.txt"), "<none>");
    // A good archive read once keeps its opened reader.
    write_zip(in_settings() / "good.rtz", {{"a.txt", "one"}});
    EXPECT_EQ(read_text("good", "a.txt"), "one");
}

// Leading blanks are skipped and the word ends at the next one, so "  v2 build\n" gives "v2". A
// blank file and a missing one both give "", so callers cannot tell them apart.
TEST_F(PackFiles, PackTextIsTheFirstWord) {
    write_folder_file(beside_program() / "p" / "version.txt", "  v2 build\n");
    write_folder_file(beside_program() / "p" / "blank.txt", " \n\t ");
    write_folder_file(beside_program() / "p" / "one.txt", "single");
    EXPECT_EQ(morva::read_pack_text("p", "version.txt"), "v2");
    EXPECT_EQ(morva::read_pack_text("p", "blank.txt"), "");
    EXPECT_EQ(morva::read_pack_text("p", "one.txt"), "single");
    EXPECT_EQ(morva::read_pack_text("p", "absent.txt"), "");
}

TEST_F(PackFiles, NamesThatLeaveThePackFoldersAreRefused) {
    // A file beside the pack folders that a climbing name would reach.
    kit::write_file(dir_.path() / "exe" / "secret.txt", "secret");
    write_folder_file(beside_program() / "p" / "ok.txt", "ok");
    write_folder_file(beside_program() / "p" / "sub" / "x.txt", "x");
    const std::string absolute = (beside_program() / "p" / "ok.txt").string();
    // Names are refused for their form, not their target: "../texture-packs/p" leads back to the
    // real pack, and "." with "p/ok.txt" to a real file, yet both fail. The lengths 3 and 11 keep
    // the zero bytes inside the strings; cut off there, they would read "p" and "ok.txt", which
    // exist.
    const struct {
        std::string pack, file;
    } refused[] = {
        {"..", "secret.txt"},
        {"p/..", "secret.txt"},
        {"../texture-packs/p", "ok.txt"},
        {"p", "../../secret.txt"},
        {"p", "sub/../../../secret.txt"},
        {"p", absolute},
        {"p", "sub\\x.txt"},
        {"p\\sub", "x.txt"},
        {std::string("p\0x", 3), "ok.txt"},
        {"p", std::string("ok.txt\0.png", 11)},
        {"", "ok.txt"},
        {".", "p/ok.txt"},
        {"p", ""},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.pack + " | " + r.file);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(morva::read_pack_file(r.pack, r.file, bytes));
        EXPECT_TRUE(bytes.empty());
    }
    // Joining an absolute path to a folder drops the folder, so "/etc" would otherwise name the
    // system's own directory.
    EXPECT_EQ(morva::pack_folder("/etc"), fs::path());
    EXPECT_EQ(read_text("p", "sub/x.txt"), "x");
}

// A file of a folder pack far larger than any pack needs (a sparse 6 GiB one) is not read; a
// FIFO in a file's place is not waited on.
TEST_F(PackFiles, HugeFilesAndFifosOfAFolderPackAreNotRead) {
    write_folder_file(beside_program() / "hd-ui" / "page-words.json", "");
    // The cast keeps the shift in 64 bits: 6 x 2^30 = 6442450944 does not fit in 32.
    fs::resize_file(beside_program() / "hd-ui" / "page-words.json", uint64_t(6) << 30);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(mkfifo((beside_program() / "hd-ui" / "labels.txt").c_str(), 0600), 0);
    write_folder_file(beside_program() / "hd-ui" / "info.txt", "small");
    EXPECT_EQ(read_text("hd-ui", "page-words.json"), "<none>");
    EXPECT_EQ(read_text("hd-ui", "labels.txt"), "<none>");
    // The two refusals concern single files; the rest of the pack stays readable.
    EXPECT_EQ(read_text("hd-ui", "info.txt"), "small");
}

}  // namespace
