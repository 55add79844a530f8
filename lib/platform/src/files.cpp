#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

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

}  // namespace

void set_write_step_probe(WriteStepProbe probe) { g_probe.store(probe, std::memory_order_release); }

bool write_file_atomic(const std::filesystem::path& target, std::string_view data, std::string* error,
                       WriteFailure* failure, FolderSync folder_sync) {
    std::filesystem::path tmp = target;
    tmp += ".tmp";
    int fd = -1;
    int code = run_step(WriteStep::open, [&] {
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return fd < 0 ? errno : 0;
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

std::string read_regular_file(const std::filesystem::path& path, std::string& text, uint64_t max_bytes) {
    text.clear();
    // Non-blocking, so that opening a FIFO never waits for a writer; the kind is checked on
    // what was opened.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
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
