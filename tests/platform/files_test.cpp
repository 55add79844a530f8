#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <optional>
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

// A last line without its end is no record: it is cut off, never completed by the next line
// (it would read as a whole one). The search for the last line end reads the file from its
// end a block at a time: torn lines longer than a block, and line ends on either side of a
// block's edge, are cut where they should be.
TEST(AppendLine, AddsWholeLinesAndCutsATornOneOff) {
    using platform::WriteStep;
    kit::TempDir dir;
    const fs::path file = dir / "records.txt";
    const std::string block(4096, 'k');
    const struct {
        std::optional<std::string> before;  // nothing: no file
        std::string after;
    } cases[] = {
        {std::nullopt, "b\n"},
        {"", "b\n"},
        {"a\n", "a\nb\n"},
        {"a\ntor", "a\nb\n"},
        {"x", "b\n"},
        {"a\r\n0123 ori", "a\r\nb\n"},
        {"a\n" + block + "torn", "a\nb\n"},                          // a torn line longer than a block
        {block.substr(1) + "\n" + block, block.substr(1) + "\nb\n"},  // the line end ends the first block
        {block + "\n" + block.substr(1), block + "\nb\n"},            // ...and begins the last
        {block + block, "b\n"},                                      // no line end in two blocks
        {"a\n" + block + "\n", "a\n" + block + "\nb\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before ? c.before->substr(0, 12) + "... " + std::to_string(c.before->size()) : "none");
        fs::remove(file);
        if (c.before) kit::write_file(file, *c.before);
        ASSERT_TRUE(platform::append_line(file, "b\n"));
        const std::string got = kit::read_file(file);
        EXPECT_EQ(got.size(), c.after.size());
        EXPECT_TRUE(got == c.after) << "ends in \"" << got.substr(got.size() > 24 ? got.size() - 24 : 0) << "\"";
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
    std::string why;
    EXPECT_FALSE(platform::sync_file_system(dir.path(), &why));
    EXPECT_EQ(why, std::strerror(ENOSPC));
    g_fail_step = -1;
    std::string untouched;
    EXPECT_TRUE(platform::sync_file_system(dir.path(), &untouched));
    EXPECT_EQ(untouched, "") << "no reason when it succeeded";
    platform::set_write_step_probe(nullptr);
    EXPECT_EQ(kit::read_file(file), "a\nb\nc\n") << "a close that failed after the write still wrote";
    std::string error;
    EXPECT_FALSE(platform::append_line(dir.path(), "d\n", &error)) << "a folder";
    EXPECT_NE(error.find(dir.path().string() + ": " + std::strerror(EISDIR)), std::string::npos) << error;
    EXPECT_FALSE(platform::sync_file_system(dir / "missing"));
}

// An append-only file (the system's attribute) takes whole lines, but a torn last line there
// cannot be cut off: the new line is refused, never written after it, and says why.
TEST(AppendLine, ATornLineThatCannotBeCutOffRefusesTheNewLine) {
    kit::TempDir dir;
    const fs::path file = dir / "records.txt";
    kit::write_file(file, "a\ntor");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool made = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    const int why = errno;
    if (!made) {
        ::close(fd);
        GTEST_SKIP() << "no append-only files here: " << std::strerror(why);
    }
    std::string error;
    const bool torn = platform::append_line(file, "b\n", &error);
    const std::string after_torn = kit::read_file(file);
    kit::write_file(dir / "whole.txt", "");  // (the folder still takes other files)
    flags &= ~FS_APPEND_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_FALSE(torn);
    EXPECT_EQ(error, "cannot append to " + file.string() + ": " + std::strerror(EPERM));
    EXPECT_EQ(after_torn, "a\ntor");
}

// A FIFO in a record file's place is refused at once, never waited on, and says so.
TEST(AppendLine, AFifoIsRefusedWithoutWaiting) {
    kit::TempDir dir;
    const fs::path fifo = dir / "records.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const kit::ChildResult r = kit::run_forked(
        [&] {
            std::string error;
            const bool ok = platform::append_line(fifo, "b\n", &error);
            std::printf("%d %s", int(ok), error.c_str());
        },
        std::chrono::seconds(20));
    ASSERT_FALSE(r.timed_out) << "the append waited on the FIFO";
    EXPECT_EQ(r.out, "0 cannot append to " + fifo.string() + ": not a regular file");
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// The temporary file is made fresh for every write: a FIFO at its name is never waited on,
// a link at its name is never written through (the file it leads to, outside the folder,
// keeps its bytes), and the target ends a file of its own. Each write runs in a child with a
// deadline, so that a hang fails the test instead of hanging it.
TEST(WriteFileAtomic, WhateverStandsAtTheTemporaryNameIsReplacedNotUsed) {
    kit::TempDir dir, outside;
    const fs::path target = dir / "slot.sav";
    const fs::path elsewhere = outside / "precious.txt";
    const struct {
        const char* what;
        std::function<void(const fs::path& tmp)> plant;
    } cases[] = {
        {"a FIFO", [](const fs::path& tmp) { ASSERT_EQ(::mkfifo(tmp.c_str(), 0644), 0); }},
        {"a link to a file elsewhere", [&](const fs::path& tmp) { fs::create_symlink(elsewhere, tmp); }},
        {"a dangling link", [&](const fs::path& tmp) { fs::create_symlink(outside / "made-there.txt", tmp); }},
        {"a stale file of another's", [](const fs::path& tmp) {
             kit::write_file(tmp, "stale and longer than the new contents");
             fs::permissions(tmp, fs::perms::owner_read);
         }},
    };
    for (const auto& c : cases) {
        for (const bool unique : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (unique ? ", unique name" : ""));
            fs::remove(target);
            fs::remove(outside / "made-there.txt");
            kit::write_file(target, "old");
            kit::write_file(elsewhere, "keep me");
            c.plant(dir / "slot.sav.tmp");
            const kit::ChildResult r = kit::run_forked(
                [&] {
                    std::string error;
                    const bool ok = platform::write_file_atomic(target, "new", &error, nullptr, platform::FolderSync::none,
                                                                nullptr, unique ? platform::TempName::unique : platform::TempName::fixed);
                    std::printf("%d %s", int(ok), error.c_str());
                },
                std::chrono::seconds(20));
            EXPECT_FALSE(r.timed_out) << "the write waited";
            EXPECT_EQ(r.out, "1 ");
            EXPECT_EQ(kit::read_file(elsewhere), "keep me");
            EXPECT_FALSE(fs::exists(outside / "made-there.txt"));
            EXPECT_FALSE(fs::is_symlink(target));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_EQ(kit::read_file(target), "new");
            EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
            std::error_code ec;
            if (!unique) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "slot.sav.tmp", ec))) << "nothing left at the name";
            }
            fs::remove(dir / "slot.sav.tmp", ec);
        }
    }
    // A FIFO in the target's own place is replaced, never opened.
    fs::remove(target);
    ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    const kit::ChildResult r = kit::run_forked([&] { std::printf("%d", int(platform::write_file_atomic(target, "new"))); },
                                               std::chrono::seconds(20));
    ASSERT_FALSE(r.timed_out) << "the write waited";
    EXPECT_EQ(r.out, "1");
    EXPECT_EQ(kit::read_file(target), "new");
}

// Only regular files are read, and a FIFO is refused without waiting; what is missing is
// told apart from what is refused.
TEST(ReadRegularFile, RefusesAnythingButARegularFileWithoutWaiting) {
    kit::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    kit::write_file(dir / "file", "text");
    fs::create_symlink(dir / "file", dir / "link");
    const struct {
        const char* name;
        std::string why;  // "": read
        bool missing;
    } cases[] = {
        {"fifo", "not a regular file", false},
        {".", std::strerror(EISDIR), false},
        {"missing", std::strerror(ENOENT), true},
        {"file", "", false},
        {"link", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kit::ChildResult r = kit::run_forked(
            [&] {
                std::string text;
                bool missing = !c.missing;
                const std::string why = platform::read_regular_file(dir / c.name, text, UINT64_MAX, &missing);
                std::printf("%s|%d|%s", why.c_str(), int(missing), text.c_str());
            },
            std::chrono::seconds(20));
        ASSERT_FALSE(r.timed_out) << "the read waited";
        EXPECT_EQ(r.out, c.why + "|" + std::to_string(int(c.missing)) + "|" + (c.why.empty() ? "text" : ""));
    }
}

}  // namespace
