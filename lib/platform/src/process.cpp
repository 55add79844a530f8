/*
 * Starts child processes, waits for them with a time limit, and can replace the current program. A
 * ChildProcess owns its child: moving hands over the pid and pidfd, and destroying or overwriting
 * the object kills and reaps a child still running. wait_for is where an exit is normally noticed;
 * it stores the exit code, so later calls answer from that. pid_ is positive only while the child
 * has not been reaped.
 */
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

std::vector<char*> c_arguments(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    // The pointers borrow from argv, which must outlive the result and stay unchanged.
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Follows the shell's convention: a child ended by SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), exit_code_(other.exit_code_) {
    // Without this the moved-from object's destructor would kill the child that now belongs here.
    other.pid_ = -1;
    other.pidfd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child owned so far is killed and reaped before its pid is overwritten.
        reset();
        pid_ = other.pid_;
        pidfd_ = other.pidfd_;
        exit_code_ = other.exit_code_;
        other.pid_ = -1;
        other.pidfd_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() { reset(); }

void ChildProcess::reset() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // Waiting after the kill leaves no zombie; SIGKILL cannot be ignored, so the wait is
        // normally short.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    if (pidfd_ >= 0) close(pidfd_);
    pid_ = -1;
    pidfd_ = -1;
}

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                const std::filesystem::path& output, int* error) {
    if (error) *error = 0;
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = EINVAL;
        return std::nullopt;
    }
    int out_fd = -1;
    if (!output.empty()) {
        out_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // An output file that cannot be opened does not stop the start: the output is dropped
        // instead. With an empty output path the child shares the parent's output streams.
        if (out_fd < 0) out_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
        posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    }
    // The child starts with no blocked signals and default handling of the ones a parent
    // commonly changes, whichever thread starts it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    auto args = c_arguments(argv);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] has to be a path to the program.
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (out_fd >= 0) close(out_fd);
    if (rc != 0) {
        if (error) *error = rc;
        return std::nullopt;
    }
    ChildProcess child;
    child.pid_ = pid;
#ifdef SYS_pidfd_open
    // If the kernel refuses, this is -1 and wait_for falls back to short sleeps.
    child.pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
    return child;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds timeout) {
    if (exit_code_) return exit_code_;
    if (pid_ <= 0) return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exit_code_ = decode_status(status);
            // A reaped pid may be given to another process, so it must not be signalled or waited
            // for again.
            pid_ = -1;
            if (pidfd_ >= 0) close(pidfd_);
            pidfd_ = -1;
            return exit_code_;
        }
        // The child can no longer be waited for, for example because it was reaped elsewhere; its
        // real status is lost and -1 stands in.
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            exit_code_ = -1;
            return exit_code_;
        }
        auto now = std::chrono::steady_clock::now();
        // Checked after waitpid, so a timeout of zero still polls the child once.
        if (now >= deadline) return std::nullopt;
        // The cast rounds down: 0.4 ms left would become 0 and spin, so one is added.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        if (pidfd_ >= 0) {
            pollfd p{pidfd_, POLLIN, 0};
            // A pidfd becomes readable when the process exits. The result of poll is not needed,
            // as waitpid decides on the next round.
            poll(&p, 1, static_cast<int>(left));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 5)));
        }
    }
}

void ChildProcess::kill() {
    // Only sends the signal; the child is still reaped by wait_for or reset.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

int replace_process(const std::filesystem::path& program, const std::vector<std::string>& argv) {
    std::vector<std::string> list = argv.empty() ? std::vector<std::string>{program.string()} : argv;
    auto args = c_arguments(list);
    // exec discards the stdio buffers, so unwritten output would be lost.
    std::fflush(nullptr);
    execv(program.c_str(), args.data());
    // Reached only when execv failed, since success does not return.
    return errno;
}

} // namespace platform
