/*
 * Shows file and folder choosers by running the external zenity program and reading the chosen
 * path from its standard output. The public dialogs differ only in the arguments they give
 * run_zenity, which finds the program, spawns it, drains the pipe, reaps the child and turns its
 * exit status into a FileDialogResult. A call blocks until the dialog is closed. PATH is searched
 * anew each time, so an earlier file_dialog_available answer may no longer hold.
 */
#include "platform/file_dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

// zenity as found on PATH (an unset PATH means the usual system folders); empty when absent.
std::string find_zenity() {
    const char* env = std::getenv("PATH");
    std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto colon = path.find(':');
        // Without a further colon, substr takes the whole rest: "/usr/bin:/bin" gives "/usr/bin",
        // then "/bin", and the loop ends.
        std::string_view dir = path.substr(0, colon);
        // Empty and relative entries are skipped, since they would make the result depend on the
        // current folder.
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = std::string(dir) + "/zenity";
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    return {};
}

// zenity's filter syntax is "NAME | PATTERN PATTERN ...": a '|' in the name or white space
// inside a pattern would change how it is split, so those characters cannot pass.
std::string filter_argument(const FileDialogFilter& f) {
    std::string name;
    for (char c : f.name) name += (c == '|') ? '/' : c;
    // Name "A|B" with patterns "*.png" and "*.jpg" gives "--file-filter=A/B | *.png *.jpg".
    std::string arg = "--file-filter=" + name + " |";
    for (const auto& p : f.patterns) {
        if (p.empty() || p.find_first_of(" \t\n|") != std::string::npos) continue;
        arg += ' ';
        arg += p;
    }
    return arg;
}

FileDialogResult failed(std::string message) {
    FileDialogResult r;
    r.status = FileDialogStatus::failed;
    r.message = std::move(message);
    return r;
}

FileDialogResult run_zenity(std::vector<std::string> args) {
    FileDialogResult result;
    std::string program = find_zenity();
    if (program.empty()) {
        result.status = FileDialogStatus::unavailable;
        result.message = no_file_dialog_message;
        return result;
    }
    args.insert(args.begin(), {"zenity", "--file-selection"});
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return failed(std::string("cannot make a pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy made on descriptor 1 loses close-on-exec, while both original pipe ends close
    // themselves in the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return failed("cannot start " + program + ": " + std::strerror(rc));
    }

    // Read to the end before waiting: a child blocked on a full pipe would never exit. The end is
    // seen only because the parent has already closed its own write end.
    std::string text;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return failed(std::string("cannot wait for zenity: ") + std::strerror(errno));
    }
    if (!WIFEXITED(status)) return failed("zenity ended by signal " + std::to_string(WTERMSIG(status)));
    int code = WEXITSTATUS(status);
    // Status 1 is the user closing or cancelling the dialog, so it is told apart from the real
    // failures below.
    if (code == 1) {
        result.status = FileDialogStatus::cancelled;
        result.message = "cancelled";
        return result;
    }
    if (code != 0) return failed("zenity ended with status " + std::to_string(code));
    // Only the one line end zenity adds is removed; a path that itself ends in a line end keeps
    // its own.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return failed("zenity gave no path");
    result.status = FileDialogStatus::chosen;
    result.path = text;
    return result;
}

std::vector<std::string> with_filters(std::vector<std::string> args, const std::vector<FileDialogFilter>& filters) {
    for (const auto& f : filters) args.push_back(filter_argument(f));
    return args;
}

}  // namespace

bool file_dialog_available() { return !find_zenity().empty(); }

FileDialogResult pick_folder_dialog() { return run_zenity({"--directory"}); }

FileDialogResult open_file_dialog(const std::vector<FileDialogFilter>& filters) {
    return run_zenity(with_filters({}, filters));
}

FileDialogResult save_file_dialog(const std::vector<FileDialogFilter>& filters) {
    return run_zenity(with_filters({"--save"}, filters));
}

} // namespace platform
