#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

bool fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
}

}  // namespace

bool write_file_atomic(const std::filesystem::path& target, std::string_view data, std::string* error) {
    std::filesystem::path tmp = target;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail(error, "cannot create " + tmp.string(), errno);

    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(error, "cannot write " + tmp.string(), code);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        int code = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(error, "cannot flush " + tmp.string(), code);
    }
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(tmp.c_str());
        return fail(error, "cannot close " + tmp.string(), code);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(tmp.c_str());
        return fail(error, "cannot replace " + target.string(), code);
    }
    // Make the rename itself durable; a folder that cannot be synced does not undo it.
    auto folder = target.parent_path();
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace platform
