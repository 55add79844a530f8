#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {
namespace {

std::atomic<WriteStepProbe> g_probe{nullptr};

// Runs one step between the probe's two calls; answers the step's error code (0: done).
template <typename Step>
int run_step(WriteStep step, Step&& body) {
    const WriteStepProbe probe = g_probe.load(std::memory_order_acquire);
    if (probe) {
        if (const int injected = probe(step, false)) return injected;
    }
    const int code = body();
    if (probe && code == 0) probe(step, true);
    return code;
}

int write_all(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

bool fail(std::string* error, WriteFailure* failure, WriteStep step, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    if (failure) *failure = {step, code};
    return false;
}

// Makes `tmp` a new empty file of our own: whatever stands at the name (a stale temporary
// file, a link, a FIFO) is removed first, and the file is created exclusively, so that
// nothing is ever written through a link or waited on. A folder at the name is not removed.
// Answers the error code (0: `fd` holds the file).
int open_fresh(const std::filesystem::path& tmp, int& fd) {
    // Something made at the name between the removal and the creation is removed again; a
    // name that keeps coming back is given up on.
    for (int attempt = 0; attempt < 8; attempt++) {
        if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return errno;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd >= 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Where the last whole line of the file open at `fd` (`size` bytes) ends: just after its
// last line end, or 0 when it has none. -1 with errno on a read error.
off_t end_of_last_line(int fd, off_t size) {
    char buf[4096];
    off_t end = size;
    while (end > 0) {
        const off_t start = end > static_cast<off_t>(sizeof buf) ? end - static_cast<off_t>(sizeof buf) : 0;
        const ssize_t n = ::pread(fd, buf, static_cast<std::size_t>(end - start), start);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n != end - start) {
            errno = EIO;
            return -1;
        }
        for (ssize_t i = n; i > 0; i--)
            if (buf[i - 1] == '\n') return start + i;
        end = start;
    }
    return 0;
}

}  // namespace

void set_write_step_probe(WriteStepProbe probe) { g_probe.store(probe, std::memory_order_release); }

std::filesystem::path write_target(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    fs::path at = path;
    // As many links as the system itself follows in one path.
    for (int hops = 0; hops < 40; hops++) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec)) || ec) return at;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) return path;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return path;
}

bool write_file_atomic(const std::filesystem::path& link, std::string_view data, std::string* error,
                       WriteFailure* failure, FolderSync folder_sync, const BeforeRename* before_rename,
                       TempName temp_name) {
    // Renaming over a link would put a file in the link's place: the file it leads to is the
    // one replaced.
    const std::filesystem::path target = write_target(link);
    std::filesystem::path tmp = target;
    tmp += temp_name == TempName::unique ? ".XXXXXX.tmp" : ".tmp";
    int fd = -1;
    int code = run_step(WriteStep::open, [&] {
        if (temp_name == TempName::unique) {
            // mkstemps fills in the six X in place and makes the file exclusively.
            std::string name = tmp.string();
            fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
            if (fd < 0) return errno;
            tmp = name;
            if (::fchmod(fd, 0644) == 0) return 0;
            const int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            fd = -1;
            return e;
        }
        return open_fresh(tmp, fd);
    });
    if (code != 0) return fail(error, failure, WriteStep::open, "cannot create " + tmp.string(), code);

    // Every later failure removes the temporary file this call made.
    auto abandon = [&](WriteStep step, const std::string& what, int c) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        return fail(error, failure, step, what, c);
    };
    if ((code = run_step(WriteStep::write, [&] { return write_all(fd, data); })) != 0)
        return abandon(WriteStep::write, "cannot write " + tmp.string(), code);
    if ((code = run_step(WriteStep::sync, [&] { return ::fsync(fd) != 0 ? errno : 0; })) != 0)
        return abandon(WriteStep::sync, "cannot flush " + tmp.string(), code);
    code = run_step(WriteStep::close, [&] {
        const int r = ::close(fd);
        fd = -1;  // closed even when close reports an error
        return r != 0 ? errno : 0;
    });
    if (code != 0) return abandon(WriteStep::close, "cannot close " + tmp.string(), code);
    if (before_rename && before_rename->run) before_rename->run(before_rename->arg);
    if ((code = run_step(WriteStep::rename, [&] { return ::rename(tmp.c_str(), target.c_str()) != 0 ? errno : 0; })) != 0)
        return abandon(WriteStep::rename, "cannot replace " + target.string(), code);
    if (folder_sync == FolderSync::none) return true;
    // Make the rename itself durable; a folder that cannot be synced does not undo it.
    run_step(WriteStep::sync_folder, [&] {
        auto folder = target.parent_path();
        const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return errno;
        const int r = ::fsync(dir) != 0 ? errno : 0;
        ::close(dir);
        return r;
    });
    return true;
}

bool append_line(const std::filesystem::path& path, std::string_view line, std::string* error,
                 WriteFailure* failure) {
    int fd = -1;
    int code = run_step(WriteStep::open, [&] {
        // Non-blocking: a FIFO in the file's place is refused below, never waited on.
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
        return fd < 0 ? errno : 0;
    });
    if (code != 0) return fail(error, failure, WriteStep::open, "cannot open " + path.string(), code);
    bool regular = true;
    code = run_step(WriteStep::write, [&] {
        struct stat st{};
        if (::fstat(fd, &st) != 0) return errno;
        if (!S_ISREG(st.st_mode)) {
            regular = false;
            return EINVAL;
        }
        // A line without its end (a write cut short by a full disk or a stop, or a file cut
        // by hand) is no record: it is cut off, so that the new line never completes it.
        off_t size = st.st_size;
        const off_t whole = end_of_last_line(fd, size);
        if (whole < 0) return errno ? errno : EIO;
        if (whole != size) {
            if (::ftruncate(fd, whole) != 0) return errno;
            size = whole;
        }
        const int written = write_all(fd, line);
        if (written != 0) {
            // Nor is a line this write left unfinished: the file goes back to where it was
            // (should that fail too, the next append cuts the torn line off).
            [[maybe_unused]] const int undone = ::ftruncate(fd, size);
        }
        return written;
    });
    if (code != 0) {
        ::close(fd);
        if (!regular) {
            if (error) *error = "cannot append to " + path.string() + ": not a regular file";
            if (failure) *failure = {WriteStep::write, code};
            return false;
        }
        return fail(error, failure, WriteStep::write, "cannot append to " + path.string(), code);
    }
    code = run_step(WriteStep::close, [&] {
        const int r = ::close(fd);
        fd = -1;  // closed even when close reports an error
        return r != 0 ? errno : 0;
    });
    if (fd >= 0) ::close(fd);
    if (code != 0) return fail(error, failure, WriteStep::close, "cannot close " + path.string(), code);
    return true;
}

bool sync_file_system(const std::filesystem::path& path, std::string* error) {
    const int code = run_step(WriteStep::sync, [&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno;
        const int r = ::syncfs(fd) != 0 ? errno : 0;
        ::close(fd);
        return r;
    });
    if (code != 0 && error) *error = std::strerror(code);
    return code == 0;
}

namespace {
std::mutex g_lock_mutex;
int g_lock_fd = -1;
}  // namespace

FolderLock lock_folder(const std::filesystem::path& folder, std::chrono::milliseconds wait, std::string* error) {
    std::lock_guard guard(g_lock_mutex);
    if (g_lock_fd >= 0) return FolderLock::held;
    const std::filesystem::path path = folder / "instance.lock";
    // Closed on exec: a program that replaces itself (an update) takes the lock anew.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    int why = errno;
    // A lock file that is there but can't be written (a read-only folder) still locks.
    if (fd < 0) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // No file to fall back on: the reason is why it could not be made, not that it is missing.
        if (fd < 0 && errno != ENOENT) why = errno;
    }
    if (fd < 0) {
        if (error) *error = "cannot open " + path.string() + ": " + std::strerror(why);
        return FolderLock::unavailable;
    }
    const auto give_up = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            g_lock_fd = fd;
            return FolderLock::held;
        }
        const int code = errno;
        if (code != EWOULDBLOCK && code != EINTR) {
            ::close(fd);
            if (error) *error = "cannot lock " + path.string() + ": " + std::strerror(code);
            return FolderLock::unavailable;
        }
        if (std::chrono::steady_clock::now() >= give_up) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
    if (error) *error = path.string() + " is held by another process";
    return FolderLock::busy;
}

void unlock_folder() {
    std::lock_guard guard(g_lock_mutex);
    if (g_lock_fd >= 0) ::close(g_lock_fd);
    g_lock_fd = -1;
}

std::string read_regular_file(const std::filesystem::path& path, std::string& text, uint64_t max_bytes, bool* missing) {
    text.clear();
    if (missing) *missing = false;
    // Non-blocking, so that opening a FIFO never waits for a writer; the kind is checked on
    // what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (missing) *missing = errno == ENOENT;
        return std::strerror(errno);
    }
    struct stat st{};
    std::string why;
    if (fstat(fd, &st) != 0) why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) why = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode)) why = "not a regular file";
    else if (static_cast<uint64_t>(st.st_size) > max_bytes) why = "larger than " + std::to_string(max_bytes) + " bytes";
    char buf[65536];
    while (why.empty()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
        // A file that grows while it is read stays within the limit too.
        if (text.size() > max_bytes) why = "larger than " + std::to_string(max_bytes) + " bytes";
    }
    ::close(fd);
    if (!why.empty()) text.clear();
    return why;
}

std::size_t json_too_deep_at(std::string_view text, int max_nesting) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_nesting) return i + 1;
        } else if (c == ']' || c == '}') {
            depth--;
        }
    }
    return 0;
}

} // namespace platform
