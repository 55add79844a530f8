// Child processes: argument arrays, captured output, null input, stopping and reaping.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>

#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process id keeps test processes running side by side off each other's file. Within one
// process every instance has the same path, so only one may be alive at a time.
struct Out {
    fs::path path = fs::temp_directory_path() / ("morva-process-" + std::to_string(getpid()) + ".txt");
    ~Out() { fs::remove(path); }
    // Read this only after the child has ended, or the text may be partial. A file that cannot be
    // opened reads as an empty string.
    std::string text() const {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST(PlatformProcess, ArgumentsArriveWholeAndOutputIsCaptured) {
    Out out;
    // printf repeats its format for each remaining argument, so every bracket pair shows one
    // argument as it arrived; a shell in between would have expanded $HOME and *.
    auto child = platform::ChildProcess::start(
        {"/usr/bin/printf", "[%s]", "a \"quoted\" word", "$HOME", "-x", "*"}, out.path);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait_for(5s), 0);
    EXPECT_EQ(out.text(), "[a \"quoted\" word][$HOME][-x][*]");
}

TEST(PlatformProcess, StandardInputIsTheNullDeviceAndErrorsShareTheOutput) {
    Out out;
    // cat returns at once only because its input is already at the end; on an open terminal it
    // would sit until the wait runs out.
    auto child = platform::ChildProcess::start({"/bin/sh", "-c", "cat; echo err >&2; exit 3"}, out.path);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait_for(5s), 3);
    EXPECT_EQ(out.text(), "err\n");
}

TEST(PlatformProcess, ProgramsAreNeverLookedUpThroughPath) {
    int error = 0;
    EXPECT_FALSE(platform::ChildProcess::start({"printf", "x"}, {}, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(platform::ChildProcess::start({"/nonexistent/program"}, {}, &error));
    EXPECT_EQ(error, ENOENT);
}

TEST(PlatformProcess, WaitingIsBoundedAndKillEndsTheChild) {
    auto child = platform::ChildProcess::start({"/bin/sleep", "30"}, "/dev/null");
    ASSERT_TRUE(child);
    auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(child->wait_for(100ms));
    EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
    child->kill();
    // A child ended by a signal reports 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(child->wait_for(2s), 128 + SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
}

TEST(PlatformProcess, AChildNeverOutlivesItsOwner) {
    int pid = 0;
    {
        auto child = platform::ChildProcess::start({"/bin/sleep", "30"}, "/dev/null");
        ASSERT_TRUE(child);
        pid = child->pid();
    }
    // Signal 0 only probes for the process. A killed but unreaped child would still be found.
    EXPECT_EQ(kill(pid, 0), -1);  // killed and reaped: no such process any more
}

} // namespace
