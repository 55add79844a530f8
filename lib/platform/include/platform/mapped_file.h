#pragma once
// A whole file mapped read-only into memory.
#include <cstdint>
#include <filesystem>

namespace platform {

class MappedFile {
public:
    // Which step of open() failed.
    enum class Failure { none, open, status, map };

    MappedFile() = default;
    ~MappedFile() { close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Writes one line to standard error naming the failed step unless `quiet`; an empty
    // file cannot be mapped and fails too (Failure::map).
    bool open(const std::filesystem::path& path, bool quiet = false);
    void close();

    const uint8_t* data() const { return data_; }
    int64_t size() const { return size_; }
    Failure failure() const { return failure_; }

private:
    int file_handle_ = -1;
    const uint8_t* data_ = nullptr;
    int64_t size_ = 0;
    Failure failure_ = Failure::none;
};

}  // namespace platform
