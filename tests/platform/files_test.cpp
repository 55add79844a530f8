#include <gtest/gtest.h>

#include <filesystem>

#include "kit.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

TEST(WriteFileAtomic, CreatesAndReplacesLeavingNoTemporary) {
    kit::TempDir dir;
    fs::path target = dir / "settings.json";
    ASSERT_TRUE(platform::write_file_atomic(target, "first"));
    EXPECT_EQ(kit::read_file(target), "first");
    ASSERT_TRUE(platform::write_file_atomic(target, "second, longer"));
    EXPECT_EQ(kit::read_file(target), "second, longer");
    ASSERT_TRUE(platform::write_file_atomic(target, ""));
    EXPECT_EQ(kit::read_file(target), "");
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

TEST(WriteFileAtomic, ReplacesTheFileInsteadOfRewritingIt) {
    // A second name for the old file keeps the old bytes: the target was renamed over,
    // never truncated and rewritten in place.
    kit::TempDir dir;
    fs::path target = dir / "settings.json";
    kit::write_file(target, "old contents");
    fs::create_hard_link(target, dir / "old-name");
    ASSERT_TRUE(platform::write_file_atomic(target, "new"));
    EXPECT_EQ(kit::read_file(target), "new");
    EXPECT_EQ(kit::read_file(dir / "old-name"), "old contents");
}

TEST(WriteFileAtomic, FailureLeavesTheLastGoodFileAndSaysWhy) {
    kit::TempDir dir;
    fs::path target = dir / "settings.json";
    kit::write_file(target, "last good");
    fs::create_directory(dir / "settings.json.tmp");  // the temporary cannot be made
    std::string error;
    EXPECT_FALSE(platform::write_file_atomic(target, "new", &error));
    EXPECT_EQ(kit::read_file(target), "last good");
    EXPECT_NE(error.find("settings.json.tmp"), std::string::npos) << error;

    EXPECT_FALSE(platform::write_file_atomic(dir / "missing" / "x.json", "new", &error));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
