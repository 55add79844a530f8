#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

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

// The probe sees every step before and after it runs, and a step it fails is reported with
// its own error code while the target keeps its last good contents.
std::vector<std::pair<platform::WriteStep, bool>> g_seen;
int g_fail_step = -1;
int probe(platform::WriteStep step, bool after) {
    g_seen.emplace_back(step, after);
    return !after && static_cast<int>(step) == g_fail_step ? ENOSPC : 0;
}

TEST(WriteFileAtomic, EveryStepIsProbedAndAFailedStepIsReportedAsItself) {
    using platform::WriteStep;
    kit::TempDir dir;
    const fs::path target = dir / "pack.mpk";
    platform::set_write_step_probe(probe);
    g_fail_step = -1;
    ASSERT_TRUE(platform::write_file_atomic(target, "good"));
    const std::vector<WriteStep> order = {WriteStep::open,  WriteStep::write,  WriteStep::sync,
                                          WriteStep::close, WriteStep::rename, WriteStep::sync_folder};
    std::vector<std::pair<WriteStep, bool>> expected;
    for (WriteStep s : order) {
        expected.emplace_back(s, false);
        expected.emplace_back(s, true);
    }
    EXPECT_EQ(g_seen, expected);
    g_seen.clear();
    ASSERT_TRUE(platform::write_file_atomic(target, "good", nullptr, nullptr, platform::FolderSync::none));
    expected.resize(10);
    EXPECT_EQ(g_seen, expected) << "no folder sync asked for";

    for (WriteStep s : {WriteStep::open, WriteStep::write, WriteStep::sync, WriteStep::close, WriteStep::rename}) {
        SCOPED_TRACE(static_cast<int>(s));
        g_fail_step = static_cast<int>(s);
        std::string error;
        platform::WriteFailure failure;
        EXPECT_FALSE(platform::write_file_atomic(target, "new", &error, &failure));
        EXPECT_EQ(failure.step, s);
        EXPECT_EQ(failure.code, ENOSPC);
        EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
        EXPECT_EQ(kit::read_file(target), "good");
        EXPECT_FALSE(fs::exists(dir / "pack.mpk.tmp"));
    }
    g_fail_step = static_cast<int>(WriteStep::sync_folder);
    EXPECT_TRUE(platform::write_file_atomic(target, "new")) << "the rename stands";
    EXPECT_EQ(kit::read_file(target), "new");
    platform::set_write_step_probe(nullptr);
}

}  // namespace
