#include "session_log.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "paths.h"
#include "platform/threads.h"

namespace morva {
namespace fs = std::filesystem;

namespace {
int g_original_stdout = -1;

// The terminal copy of the log. The log file is written directly by every writer and stays
// exact; one thread follows it and copies what was added to the terminal the program was
// started from. Only one copier at a time (the flag), so nothing is shown twice.
struct TerminalEcho {
    int terminal = -1;  // the standard error the program was started with
    int log = -1;       // last-run.log, read only
    off_t shown = 0;    // bytes of the log copied so far
    std::atomic<bool> copying{false};
};
TerminalEcho g_echo;

// Async-signal-safe: the crash handler calls it too.
void copy_new_log_bytes() {
    char buf[4096];
    for (;;) {
        const ssize_t n = pread(g_echo.log, buf, sizeof buf, g_echo.shown);
        if (n <= 0) return;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(g_echo.terminal, buf + done, static_cast<std::size_t>(n - done));
            if (w <= 0) {
                g_echo.shown += n;  // a terminal that went away: skip, never retry for ever
                return;
            }
            done += w;
        }
        g_echo.shown += n;
    }
}

void follow_log(int changes) {
    platform::set_thread_name("Log Echo");
    for (;;) {
        if (!g_echo.copying.exchange(true, std::memory_order_acquire)) {
            copy_new_log_bytes();
            g_echo.copying.store(false, std::memory_order_release);
        }
        // Woken by a change of the file; the timeout covers a missing watch.
        pollfd p{changes, POLLIN, 0};
        if (changes >= 0 && poll(&p, 1, 250) > 0) {
            char events[4096];
            (void)!read(changes, events, sizeof events);
        } else if (changes < 0) {
            timespec pause{0, 50'000'000};
            nanosleep(&pause, nullptr);
        }
    }
}

// Standard error when it is a terminal (a copy that outlives the redirection), else -1.
int terminal_of_stderr() { return isatty(STDERR_FILENO) ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1; }

// Copies the log to `terminal` from `from` on, as it grows.
void start_terminal_echo(int terminal, const fs::path& log, off_t from) {
    if (g_echo.terminal >= 0) {
        if (terminal >= 0) ::close(terminal);
        return;
    }
    const int reader = terminal >= 0 ? ::open(log.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (terminal < 0 || reader < 0) {
        if (terminal >= 0) ::close(terminal);
        if (reader >= 0) ::close(reader);
        return;
    }
    g_echo.terminal = terminal;
    g_echo.log = reader;
    g_echo.shown = from;
    int changes = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (changes >= 0 && inotify_add_watch(changes, log.c_str(), IN_MODIFY) < 0) {
        ::close(changes);
        changes = -1;
    }
    std::thread(follow_log, changes).detach();
    // The last lines of a run reach the terminal before it ends, however it ends.
    std::atexit(flush_terminal_echo);
    std::at_quick_exit(flush_terminal_echo);
}
}  // namespace

void flush_terminal_echo() {
    if (g_echo.terminal < 0) return;
    // Waits briefly for a copy under way on the following thread (which may be the thread
    // that crashed: then it gives up rather than wait for ever).
    for (int i = 0; g_echo.copying.exchange(true, std::memory_order_acquire); i++) {
        if (i == 200) return;
        timespec pause{0, 1'000'000};
        nanosleep(&pause, nullptr);
    }
    copy_new_log_bytes();
    g_echo.copying.store(false, std::memory_order_release);
}

std::string local_time_text() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string session_log_header(const std::vector<std::string>& arguments) {
    std::string line = "== " + local_time_text() + " " + exe_path().string();
    for (std::size_t i = 1; i < arguments.size(); i++) line += " " + arguments[i];
    return line;
}

int original_stdout_fd() { return g_original_stdout; }

namespace {
// Sends standard output and standard error, unbuffered, to the end of `log`. False when it
// cannot be opened (both streams then stay where they were).
bool redirect_streams_to(const fs::path& log) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (g_original_stdout < 0) g_original_stdout = dup(STDOUT_FILENO);
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return false;
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    ::close(fd);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return true;
}
}  // namespace

void continue_session_log(const fs::path& logs_folder) {
    std::error_code ec;
    fs::create_directories(logs_folder, ec);
    redirect_streams_to(logs_folder / "last-run.log");
}

void start_session_log(const fs::path& logs_folder, const std::vector<std::string>& arguments) {
    std::error_code ec;
    fs::create_directories(logs_folder, ec);
    const fs::path last = logs_folder / "last-run.log";
    const fs::path previous = logs_folder / "previous-run.log";
    bool keep_previous_here = false;
    if (fs::exists(last, ec)) {
        fs::rename(last, previous, ec);
        // When the previous log cannot be moved aside it is kept: this run appends to it
        // instead of emptying it.
        if (ec) keep_previous_here = true;
    }
    if (!keep_previous_here) {
        std::ofstream(last, std::ios::trunc);
    }
    const int terminal = terminal_of_stderr();
    if (!redirect_streams_to(last)) {
        if (terminal >= 0) ::close(terminal);
        return;
    }
    struct stat kept{};
    start_terminal_echo(terminal, last, fstat(STDOUT_FILENO, &kept) == 0 ? kept.st_size : 0);
    std::printf("%s\n", session_log_header(arguments).c_str());
    std::fflush(stdout);
}

namespace {
// Milliseconds since this process was created: /proc/self/stat's start time is counted in
// clock ticks since boot.
long long ms_since_process_start() {
    std::ifstream f("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    unsigned long long start_ticks = 0;
    for (int i = 3; i <= 22 && rest >> field; i++)
        if (i == 22) start_ticks = std::stoull(field);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const long long now_ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    const long long start_ms = static_cast<long long>(start_ticks * 1000 / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
    return now_ms - start_ms;
}
}  // namespace

void log_start_milestone(const char* text) {
    std::printf("Start: %s at %lld ms\n", text, ms_since_process_start());
    std::fflush(stdout);
}

}  // namespace morva
