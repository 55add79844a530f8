#pragma once
// A pack archive read with plain reads at offsets, never mapped: another program may rewrite
// or cut the file while the game runs, and a mapped page past the file's new end would end the
// program (SIGBUS). Before each read the file is checked against the size and modification
// time it had when opened; a file that changed is not read again (its pack reads fail until
// the packs are loaded anew), with one line the first time.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace Prism {

class ArchiveFile {
public:
    ArchiveFile() = default;
    ~ArchiveFile() { close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Writes one line to standard error naming the failed step. Something that is not a
    // regular file (a FIFO, a device, a folder) or is empty is not opened; opening never
    // waits for a writer.
    bool open(const std::filesystem::path& path);
    void close();

    uint64_t size() const { return size_; }
    // Reads `count` bytes at `offset`. False when they reach past the end the file had when
    // it was opened, when the file changed since, or when the read fails or comes up short.
    // Several threads may read at once.
    bool read(uint64_t offset, void* destination, uint64_t count) const;

private:
    bool unchanged() const;

    int handle_ = -1;
    uint64_t size_ = 0;
    timespec modified_{};
    ino_t inode_ = 0;
    std::string shownPath_;
    mutable std::atomic<bool> changeReported_{false};
};

}  // namespace Prism
