/*
 * Gives checked, positioned reads from one regular file. open records the file's size,
 * modification time and inode, and each read compares them with the handle's current status before
 * it copies anything. Reads share no file position, so they can run side by side.
 */
#include "texture_packs/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "texture_packs/path_safety.h"

namespace Prism {

bool ArchiveFile::open(const std::filesystem::path& path) {
    close();
    shownPath_ = utf8FromPath(path);
    // Non-blocking, so that a FIFO in the pack's place is refused instead of waited on.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) {
        fprintf(stderr, "Cannot open %s: %s.\n", shownPath_.c_str(), strerror(errno));
        return false;
    }
    struct stat status {};
    if (fstat(handle, &status) != 0) {
        fprintf(stderr, "Cannot read the status of %s: %s.\n", shownPath_.c_str(), strerror(errno));
        ::close(handle);
        return false;
    }
    if (!S_ISREG(status.st_mode) || status.st_size <= 0) {
        fprintf(stderr, "%s is %s.\n", shownPath_.c_str(), S_ISREG(status.st_mode) ? "empty" : "not a regular file");
        ::close(handle);
        return false;
    }
    // Stored only after every check has passed, so a failed open leaves the object closed.
    handle_ = handle;
    size_ = uint64_t(status.st_size);
    modified_ = status.st_mtim;
    inode_ = status.st_ino;
    changeReported_ = false;
    return true;
}

void ArchiveFile::close() {
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
    size_ = 0;
}

// Asks through the open handle, not the path: if another file is renamed over the path, reads go
// on from the one that was opened.
bool ArchiveFile::unchanged() const {
    struct stat status {};
    const bool same = fstat(handle_, &status) == 0 && uint64_t(status.st_size) == size_ && status.st_ino == inode_ &&
                      status.st_mtim.tv_sec == modified_.tv_sec && status.st_mtim.tv_nsec == modified_.tv_nsec;
    // The atomic exchange lets just one of several threads print the line.
    if (!same && !changeReported_.exchange(true)) {
        fprintf(stderr, "Texture pack %s changed on disk while in use: it is not read again until the packs are loaded again.\n",
                shownPath_.c_str());
    }
    return same;
}

bool ArchiveFile::read(uint64_t offset, void* destination, uint64_t count) const {
    // Subtracting avoids overflow in offset + count. With size 100 and offset 90, a count of 20
    // exceeds the 10 bytes left.
    if (handle_ < 0 || offset > size_ || count > size_ - offset) return false;
    if (!unchanged()) return false;
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        const ssize_t got = ::pread(handle_, out, size_t(count), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended early, for instance cut after the check; looping on would
        // never finish. The destination may already be partly filled.
        if (got <= 0) return false;
        out += got;
        offset += uint64_t(got);
        count -= uint64_t(got);
    }
    return true;
}

}  // namespace Prism
