/*
 * Maps a file for reading and holds its descriptor and view until close, which open and the
 * destructor also call.
 */
#include "texture_packs/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "texture_packs/path_safety.h"

namespace Prism {

bool MappedFile::open(const std::filesystem::path& path) {
    // Releases an earlier mapping first, so one object can be reused for several files.
    close();
    int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        fprintf(stderr, "open for %s failed with error %d.\n", utf8FromPath(path).c_str(), errno);
        return false;
    }
    struct stat status {};
    if (fstat(handle, &status) != 0) {
        fprintf(stderr, "fstat failed with error %d.\n", errno);
        ::close(handle);
        return false;
    }
    // mmap refuses a length of 0 (EINVAL): an empty file is not mapped.
    void* view = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_SHARED, handle, 0);
    if (view == MAP_FAILED) {
        fprintf(stderr, "mmap failed with error %d.\n", errno);
        ::close(handle);
        return false;
    }
    // The members are set only once every step has succeeded; a failed open leaves the object in
    // its closed state.
    fileHandle_ = handle;
    data_ = static_cast<const uint8_t*>(view);
    size_ = status.st_size;
    return true;
}

// Each resource is tested and then reset, so calling this twice, or on an object that never
// opened, does no harm.
void MappedFile::close() {
    if (data_ != nullptr) {
        munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
        data_ = nullptr;
    }
    if (fileHandle_ >= 0) {
        ::close(fileHandle_);
        fileHandle_ = -1;
    }
    size_ = 0;
}

}  // namespace Prism
