#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <algorithm>
#include <thread>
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

// A file reached through links (a chain, relative and absolute, or one whose file is not
// there yet) is written where the links lead: each link stays a link.
TEST(WriteFileAtomic, WritesWhereLinksLeadAndKeepsTheLinks) {
    kit::TempDir dir;
    fs::create_directories(dir / "real");
    kit::write_file(dir / "real" / "settings.json", "old");
    fs::create_symlink(fs::path("real") / "settings.json", dir / "first");   // relative
    fs::create_symlink(dir / "first", dir / "settings.json");                // absolute, to a link
    fs::create_symlink(fs::path("real") / "new.json", dir / "dangling");
    fs::create_symlink(dir / "loop", dir / "loop");
    EXPECT_EQ(platform::write_target(dir / "settings.json"), dir / "real" / "settings.json");
    EXPECT_EQ(platform::write_target(dir / "loop"), dir / "loop");

    ASSERT_TRUE(platform::write_file_atomic(dir / "settings.json", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "settings.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "first"));
    EXPECT_EQ(kit::read_file(dir / "real" / "settings.json"), "new");
    EXPECT_FALSE(fs::exists(dir / "real" / "settings.json.tmp"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "settings.json.tmp")));

    ASSERT_TRUE(platform::write_file_atomic(dir / "dangling", "made"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(kit::read_file(dir / "real" / "new.json"), "made");
}

// One holder per folder: a second process is told the folder is busy (after waiting the time
// it is given), and takes it once the first has ended.
TEST(FolderLock, ASecondProcessFindsTheFolderBusyUntilTheFirstEnds) {
    kit::TempDir dir;
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const bool held = platform::lock_folder(dir.path(), std::chrono::milliseconds(0)) == platform::FolderLock::held;
        char c = held ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const kit::ChildResult second = kit::run_forked([&] {
        std::string why;
        const auto start = std::chrono::steady_clock::now();
        const platform::FolderLock lock = platform::lock_folder(dir.path(), std::chrono::milliseconds(300), &why);
        const bool waited = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(300);
        std::printf("%d %d %s", int(lock), int(waited), why.c_str());
    });
    EXPECT_EQ(second.out, "1 1 " + (dir / "instance.lock").string() + " is held by another process");

    (void)!write(done[1], &c, 1);
    int status = 0;
    waitpid(holder, &status, 0);
    const kit::ChildResult after = kit::run_forked([&] {
        std::printf("%d", int(platform::lock_folder(dir.path(), std::chrono::milliseconds(0))));
    });
    EXPECT_EQ(after.out, "0") << "the lock goes with the process that held it";
}

// A program started with its standard input closed gets descriptor 0 for the lock file: that is
// a good descriptor like any other.
TEST(FolderLock, DescriptorZeroHoldsTheLock) {
    kit::TempDir dir;
    const kit::ChildResult child = kit::run_forked([&] {
        ::close(0);
        const platform::FolderLock lock = platform::lock_folder(dir.path(), std::chrono::milliseconds(0));
        std::printf("%d %d", int(lock), int(::fcntl(0, F_GETFD) != -1));
    });
    EXPECT_EQ(child.out, std::to_string(int(platform::FolderLock::held)) + " 1");
}

// A read-only folder with no lock file: the line says the file could not be made there, not
// that it is missing (the read-only fallback finds nothing to open).
TEST(FolderLock, AReadOnlyFolderWithoutALockFileSaysWhyItCannotBeMade) {
    kit::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
    const std::filesystem::path folder = dir / "read-only";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                             std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    const kit::ChildResult child = kit::run_forked([&] {
        // Root writes anywhere: the folder is read-only only to an ordinary user.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        std::string why;
        const platform::FolderLock lock = platform::lock_folder(folder, std::chrono::milliseconds(0), &why);
        std::printf("%d %s", int(lock), why.c_str());
    });
    EXPECT_EQ(child.out, std::to_string(int(platform::FolderLock::unavailable)) + " cannot open " +
                             (folder / "instance.lock").string() + ": " + std::strerror(EACCES));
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

// Names in the folder while the probe stops just before a rename.
std::vector<std::string> g_names_at_rename;
fs::path g_probe_folder;
int list_at_rename(platform::WriteStep step, bool after) {
    if (step == platform::WriteStep::rename && !after) {
        g_names_at_rename.clear();
        for (const auto& e : fs::directory_iterator(g_probe_folder)) g_names_at_rename.push_back(e.path().filename().string());
    }
    return 0;
}

TEST(WriteFileAtomic, TemporaryNameIsFixedByDefaultOrOwnedByEachWriter) {
    kit::TempDir dir;
    g_probe_folder = dir.path();
    platform::set_write_step_probe(list_at_rename);
    ASSERT_TRUE(platform::write_file_atomic(dir / "a.jpg", "one"));
    EXPECT_EQ(g_names_at_rename, std::vector<std::string>{"a.jpg.tmp"}) << "what stale-file clean-ups look for";
    ASSERT_TRUE(platform::write_file_atomic(dir / "a.jpg", "two", nullptr, nullptr, platform::FolderSync::none, nullptr,
                                            platform::TempName::unique));
    platform::set_write_step_probe(nullptr);
    ASSERT_EQ(g_names_at_rename.size(), 2u);
    const std::string& tmp = g_names_at_rename[0] == "a.jpg" ? g_names_at_rename[1] : g_names_at_rename[0];
    EXPECT_EQ(tmp.size(), std::string("a.jpg.XXXXXX.tmp").size()) << tmp;
    EXPECT_EQ(tmp.rfind("a.jpg.", 0), 0u) << tmp;
    EXPECT_NE(tmp, "a.jpg.XXXXXX.tmp");
    EXPECT_EQ(kit::read_file(dir / "a.jpg"), "two");
    EXPECT_EQ(fs::status(dir / "a.jpg").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    // A temporary file that cannot be made fails at the open step.
    platform::WriteFailure failure;
    EXPECT_FALSE(platform::write_file_atomic(dir / "missing" / "c.jpg", "x", nullptr, &failure, platform::FolderSync::none,
                                             nullptr, platform::TempName::unique));
    EXPECT_EQ(failure.step, platform::WriteStep::open);
    EXPECT_EQ(failure.code, ENOENT);

    // Two writers of one file at once, each with its own temporary file: every result is one
    // writer's whole contents, and nothing is left beside it.
    const std::string big(1 << 16, 'b'), small(100, 's');
    auto writer = [&](const std::string& text) {
        for (int i = 0; i < 100; i++)
            EXPECT_TRUE(platform::write_file_atomic(dir / "b.jpg", text, nullptr, nullptr, platform::FolderSync::none,
                                                    nullptr, platform::TempName::unique));
    };
    std::thread one(writer, big), two(writer, small);
    for (int i = 0; i < 200; i++) {
        const std::string now = kit::read_file(dir / "b.jpg");
        if (!now.empty()) { ASSERT_TRUE(now == big || now == small) << now.size(); }
    }
    one.join();
    two.join();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST(WriteFileAtomic, WhatMustComeBeforeTheRenameRunsOnceTheFileIsWhole) {
    kit::TempDir dir;
    const fs::path target = dir / "slot.sav";
    kit::write_file(target, "old");
    struct Seen {
        fs::path tmp;
        std::string tmp_text, target_text;
        int runs = 0;
    } seen{dir / "slot.sav.tmp", "", "", 0};
    const platform::BeforeRename before{[](void* arg) {
                                            auto* s = static_cast<Seen*>(arg);
                                            s->tmp_text = kit::read_file(s->tmp);
                                            s->target_text = kit::read_file(s->tmp.parent_path() / "slot.sav");
                                            s->runs++;
                                        },
                                        &seen};
    ASSERT_TRUE(platform::write_file_atomic(target, "new", nullptr, nullptr, platform::FolderSync::none, &before));
    EXPECT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.tmp_text, "new");
    EXPECT_EQ(seen.target_text, "old");
    EXPECT_EQ(kit::read_file(target), "new");
    g_seen.clear();
    g_fail_step = static_cast<int>(platform::WriteStep::write);
    platform::set_write_step_probe(probe);
    EXPECT_FALSE(platform::write_file_atomic(target, "newer", nullptr, nullptr, platform::FolderSync::none, &before));
    platform::set_write_step_probe(nullptr);
    EXPECT_EQ(seen.runs, 1) << "not for a file that was never whole";
}

TEST(AppendLine, AddsWholeLinesAndKeepsATornOneApart) {
    using platform::WriteStep;
    kit::TempDir dir;
    const fs::path file = dir / "records.txt";
    const struct {
        const char* before;  // nullptr: no file
        const char* after;
    } cases[] = {{nullptr, "b\n"}, {"", "b\n"}, {"a\n", "a\nb\n"}, {"a\ntor", "a\ntor\nb\n"}, {"x", "x\nb\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "none");
        fs::remove(file);
        if (c.before) kit::write_file(file, c.before);
        ASSERT_TRUE(platform::append_line(file, "b\n"));
        EXPECT_EQ(kit::read_file(file), c.after);
    }
    // The probe sees the open, the write and the close; a failed step says which.
    kit::write_file(file, "a\n");
    platform::set_write_step_probe(probe);
    g_fail_step = -1;
    g_seen.clear();
    ASSERT_TRUE(platform::append_line(file, "b\n"));
    const std::vector<std::pair<WriteStep, bool>> expected = {{WriteStep::open, false},  {WriteStep::open, true},
                                                              {WriteStep::write, false}, {WriteStep::write, true},
                                                              {WriteStep::close, false}, {WriteStep::close, true}};
    EXPECT_EQ(g_seen, expected);
    for (WriteStep s : {WriteStep::open, WriteStep::write, WriteStep::close}) {
        SCOPED_TRACE(static_cast<int>(s));
        g_fail_step = static_cast<int>(s);
        platform::WriteFailure failure;
        std::string error;
        EXPECT_FALSE(platform::append_line(file, "c\n", &error, &failure));
        EXPECT_EQ(failure.step, s);
        EXPECT_EQ(failure.code, ENOSPC);
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    }
    g_fail_step = static_cast<int>(WriteStep::sync);
    EXPECT_FALSE(platform::sync_file_system(dir.path()));
    g_fail_step = -1;
    EXPECT_TRUE(platform::sync_file_system(dir.path()));
    platform::set_write_step_probe(nullptr);
    EXPECT_EQ(kit::read_file(file), "a\nb\nc\n") << "a close that failed after the write still wrote";
    EXPECT_FALSE(platform::append_line(dir.path(), "d\n")) << "a folder";
    EXPECT_FALSE(platform::sync_file_system(dir / "missing"));
}

}  // namespace
