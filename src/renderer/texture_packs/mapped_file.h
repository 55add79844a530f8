#pragma once
// A whole file mapped read-only into memory.
#include <cstdint>
#include <filesystem>

namespace Prism {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Writes one line to standard error naming the failed step; an empty file cannot be
    // mapped and fails too.
    bool open(const std::filesystem::path& path);
    void close();

    const uint8_t* data() const { return data_; }
    int64_t size() const { return size_; }

private:
    int fileHandle_ = -1;
    const uint8_t* data_ = nullptr;
    int64_t size_ = 0;
};

}  // namespace Prism
