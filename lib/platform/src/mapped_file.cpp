/*
 * Maps a whole file read-only into memory and keeps the descriptor, address and size together
 * until close. An object can be reused: open first drops the earlier mapping, so after a failed
 * open it holds nothing, and failure_ tells which step went wrong.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

bool MappedFile::open(const std::filesystem::path& path, bool quiet) {
    close();
    int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        if (!quiet) std::fprintf(stderr, "open for %s failed with error %d.\n", path.c_str(), errno);
        failure_ = Failure::open;
        return false;
    }
    struct stat status {};
    if (fstat(handle, &status) != 0) {
        if (!quiet) std::fprintf(stderr, "fstat failed with error %d.\n", errno);
        ::close(handle);
        failure_ = Failure::status;
        return false;
    }
    // mmap refuses a length of 0 (EINVAL): an empty file is not mapped.
    void* view = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_SHARED, handle, 0);
    if (view == MAP_FAILED) {
        if (!quiet) std::fprintf(stderr, "mmap failed with error %d.\n", errno);
        ::close(handle);
        failure_ = Failure::map;
        return false;
    }
    // The members are set only once every step has worked; the failure paths above close the local
    // handle themselves.
    file_handle_ = handle;
    data_ = static_cast<const uint8_t*>(view);
    size_ = status.st_size;
    failure_ = Failure::none;
    return true;
}

// Can be called repeatedly, as each resource is reset once released. size_ is cleared last because
// munmap needs it.
void MappedFile::close() {
    if (data_ != nullptr) {
        munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
        data_ = nullptr;
    }
    if (file_handle_ >= 0) {
        ::close(file_handle_);
        file_handle_ = -1;
    }
    size_ = 0;
}

}  // namespace platform
