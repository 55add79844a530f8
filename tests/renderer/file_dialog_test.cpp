/*
 * Checks the file dialogs by putting a fake zenity script on PATH, which logs its arguments and
 * gives a chosen answer and exit code. The tests compare the logged command line, the returned
 * path and the fileDialogOpen flag, which must be false again after each outcome.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/file_dialog.h"
#include "common/utf8.h"
#include "kit.h"

namespace {

// zenity stand-in on PATH: records its arguments one per line, answers `output`, exits `code`.
struct FakeZenity {
    // PATH will hold nothing but this bin folder, so the script can use only shell builtins and
    // names /bin/sh in full. Arguments are appended, so several dialogs on one object would add up
    // in "args".
    FakeZenity(const std::string& output, int code) {
        std::filesystem::create_directory(dir / "bin");
        kit::write_file(dir / "bin" / "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                                    (dir / "args").string() + "'; done\nprintf '%s' '" + output +
                                                    "'\nexit " + std::to_string(code) + "\n");
        ::chmod((dir / "bin" / "zenity").c_str(), 0755);
    }
    kit::TempDir dir;
    // Must follow dir, whose path it needs during initialisation.
    kit::ScopedEnv path{"PATH", (dir / "bin").c_str()};
};

TEST(FileDialog, OpenWithExtensionFilters) {
    FakeZenity zenity("/srv/packs/a.rtz\n", 0);
    // The comma list "png,jpg" becomes "*.png *.jpg", and the newline zenity prints after the path
    // is stripped.
    auto path = Prism::FileDialog::openFile({Prism::makeFileFilter("Texture packs", "rtz"),
                                             Prism::makeFileFilter("Images", "png,jpg")});
    EXPECT_EQ(path, "/srv/packs/a.rtz");
    EXPECT_EQ(kit::read_file(zenity.dir / "args"),
              "--file-selection\n--file-filter=Texture packs | *.rtz\n--file-filter=Images | *.png *.jpg\n");
    EXPECT_FALSE(Prism::fileDialogOpen.load());
}

TEST(FileDialog, CancelledOrUnavailableGivesAnEmptyPath) {
    {
        FakeZenity zenity("", 1);
        EXPECT_TRUE(Prism::FileDialog::pickFolder().empty());
        EXPECT_TRUE(Prism::FileDialog::saveFile({Prism::makeFileFilter("Pack", "rtz")}).empty());
        EXPECT_FALSE(Prism::fileDialogOpen.load());
    }
    // An empty folder as PATH means no zenity can be started at all.
    kit::TempDir empty;
    kit::ScopedEnv path("PATH", empty.path().c_str());
    EXPECT_TRUE(Prism::FileDialog::openFile({}).empty());
    EXPECT_FALSE(Prism::fileDialogOpen.load());
}

TEST(FileDialog, FilterTextMustBeUtf8) {
    // 0x80 is a continuation byte with no lead byte; 0xC3 below is a lead byte with nothing after
    // it.
    EXPECT_THROW(Prism::makeFileFilter("Pack\x80", "rtz"), Prism::win32::Utf8ConversionException);
    EXPECT_THROW(Prism::makeFileFilter("Pack", "\xC3"), Prism::win32::Utf8ConversionException);
    auto f = Prism::makeFileFilter("Pack \xC3\xA9", "rtz");
    EXPECT_EQ(f.name, "Pack \xC3\xA9");
    EXPECT_EQ(f.pattern, "rtz");
}

}  // namespace
