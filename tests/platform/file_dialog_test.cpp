/*
 * Runs the platform's file dialogs against a shell script named zenity and checks both directions:
 * the arguments the script receives, and the status, path and message made from its output and
 * exit code. FakeZenity writes that script into a temporary folder and makes the folder's bin the
 * whole PATH, so a fake must exist before the dialog call and stay alive until its arguments are
 * read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit.h"
#include "platform/file_dialog.h"

namespace {

namespace fs = std::filesystem;
using platform::FileDialogStatus;

// A stand-in for zenity on PATH: records its arguments (NUL-separated), prints `output`
// and exits with `code`.
class FakeZenity {
public:
    FakeZenity(const std::string& output, int code) : path_("PATH", (dir_ / "bin").c_str()) {
        fs::create_directory(dir_ / "bin");
        // PATH holds nothing but the fake, so the script names its shell by full path and uses
        // only printf and exit, which need no lookup. `output` lands between single quotes and so
        // must contain none.
        std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + (dir_ / "args").string() +
                             "'; done\nprintf '%s' '" + output + "'\nexit " + std::to_string(code) + "\n";
        kit::write_file(dir_ / "bin" / "zenity", script);
        ::chmod((dir_ / "bin" / "zenity").c_str(), 0755);
    }
    std::vector<std::string> args() const {
        std::vector<std::string> out;
        std::string all = kit::read_file(dir_ / "args");
        std::size_t start = 0;
        // A NUL ends each argument rather than separating two, so "a\0b\0" gives {"a", "b"} and an
        // empty argument is kept as an empty string.
        for (std::size_t i = 0; i < all.size(); i++) {
            if (all[i] == '\0') {
                out.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        return out;
    }
    const fs::path& dir() const { return dir_.path(); }

private:
    // Declared before path_ because members are initialised in this order and path_ is built from
    // this folder's name.
    kit::TempDir dir_;
    kit::ScopedEnv path_;
};

TEST(FileDialogPlatform, WithoutZenityTheResultSaysSo) {
    kit::TempDir empty;
    kit::ScopedEnv path("PATH", empty.path().c_str());
    EXPECT_FALSE(platform::file_dialog_available());
    auto r = platform::open_file_dialog({});
    EXPECT_EQ(r.status, FileDialogStatus::unavailable);
    EXPECT_TRUE(r.path.empty());
    EXPECT_EQ(r.message, "no file dialog available (zenity is not installed)");
}

TEST(FileDialogPlatform, ChosenPathAndArgumentsPassedAsAnArray) {
    FakeZenity zenity("/home/tester/My Packs/a.rtz\n", 0);
    kit::TempDir marker_dir;
    // Shell syntax in a filter name must arrive verbatim: there is no shell in between.
    std::string name = "Packs $(touch " + (marker_dir / "ran").string() + "); 'q\" | x";
    // Zenity splits a filter at "|" into name and patterns, and the patterns at spaces. So the bar
    // in the name arrives as "/", and "bad pattern" is dropped, leaving "All | *".
    auto r = platform::open_file_dialog({{name, {"*.rtz", "*.zip"}}, {"All", {"*", "bad pattern"}}});
    EXPECT_EQ(r.status, FileDialogStatus::chosen);
    EXPECT_EQ(r.path, "/home/tester/My Packs/a.rtz");
    std::string expected_name = "Packs $(touch " + (marker_dir / "ran").string() + "); 'q\" / x";
    EXPECT_EQ(zenity.args(), (std::vector<std::string>{"--file-selection", "--file-filter=" + expected_name + " | *.rtz *.zip",
                                                       "--file-filter=All | *"}));
    EXPECT_FALSE(fs::exists(marker_dir / "ran"));
}

// Each block ends its fake before the next begins, so the second argument list starts from an
// empty record.
TEST(FileDialogPlatform, FolderAndSaveForms) {
    {
        FakeZenity zenity("/srv/dir\n", 0);
        auto r = platform::pick_folder_dialog();
        EXPECT_EQ(r.path, "/srv/dir");
        EXPECT_EQ(zenity.args(), (std::vector<std::string>{"--file-selection", "--directory"}));
    }
    {
        FakeZenity zenity("/srv/out.rtz\n", 0);
        auto r = platform::save_file_dialog({{"Pack", {"*.rtz"}}});
        EXPECT_EQ(r.path, "/srv/out.rtz");
        EXPECT_EQ(zenity.args(), (std::vector<std::string>{"--file-selection", "--save", "--file-filter=Pack | *.rtz"}));
    }
}

TEST(FileDialogPlatform, CancelAndFailure) {
    struct Case {
        int code;
        const char* output;
        FileDialogStatus status;
    };
    // Exit code 1 means the user cancelled and 5 is a failure; code 0 with no path printed also
    // counts as a failure, not as an empty choice.
    for (const Case& c : {Case{1, "", FileDialogStatus::cancelled}, Case{5, "", FileDialogStatus::failed},
                          Case{0, "", FileDialogStatus::failed}}) {
        FakeZenity zenity(c.output, c.code);
        auto r = platform::pick_folder_dialog();
        EXPECT_EQ(r.status, c.status) << c.code;
        EXPECT_TRUE(r.path.empty());
        EXPECT_FALSE(r.message.empty());
    }
}

}  // namespace
