#pragma once
// The pack layer's shared pieces (pak_image.cpp and pak_backups.cpp): the image record, the
// card layout, file probes and the steps the two files call in each other. Everything here
// runs with the record's mutex held.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace morva::pak {

inline constexpr std::size_t image_size = 32768;
inline constexpr uint32_t block_size = 32;
inline constexpr uint32_t block_count = 1024;
using Image = std::array<uint8_t, image_size>;

// Where the four copies of the identity block lie in a formatted pack.
inline constexpr uint32_t identity_offsets[4] = {0x20, 0x60, 0x80, 0xC0};

// What identifies one version of a file on disk: a copy over the file changes the inode, the
// size or the status-change time even when it keeps the modification time.
struct FileStamp {
    bool ok = false;  // the status could be read
    bool regular = false;
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    bool operator==(const FileStamp&) const = default;
};

// The process-wide pack record.
struct PakImage {
    std::mutex mutex;
    std::filesystem::path path;
    Image image{};
    bool opened = false;
    FileStamp file_stamp;  // the file as the layer last read or wrote it
    int64_t last_request_ns = 0;
    bool write_burst = false;
    int64_t last_write_ns = 0;
};
PakImage& record();

// The status of `path` (following links); `ok` false when it cannot be read. `missing` is
// set when the reason is that nothing is there, `why` to the system's reason.
FileStamp stamp_of(const std::filesystem::path& path, bool* missing = nullptr, std::string* why = nullptr);
// Reads a regular file that holds exactly `size` bytes into `out`; false for anything else
// (not there, not a regular file, another size, a read error), with the reason in `why`.
// Nothing is waited on. `stamp` gets the status of the file that was read.
bool read_exact(const std::filesystem::path& path, uint8_t* out, std::size_t size, FileStamp* stamp = nullptr,
                std::string* why = nullptr);

// An identity block (32 bytes) whose two checksum words agree with its first 28 bytes.
bool identity_valid(const uint8_t* block);
// The monotonic clock in nanoseconds.
int64_t now_ns();
// The local date and time as "YYYYmmdd-HHMMSS".
std::string local_stamp();
// The setting game.save_backups.
int save_backups();

// Ends the process: "Controller Pak: <text>" on standard error and in a message box, exit 1.
[[noreturn]] void pak_fail(const std::string& text);
// Writes the image over the pack file through a ".tmp" sibling; any failure is fatal.
void pak_write();

// Backups and emulator import (pak_backups.cpp).
void pak_backup(const char* reason);
// A copy of the pack file as it lies in backups/, under a name no other copy has; the copy's
// path, or empty when it could not be made (with the file and the reason in `why`).
std::filesystem::path pak_keep_copy(const char* tag, std::string* why = nullptr);
// Removes the ".tmp" files of this pack's backups and kept copies from backups/.
void pak_remove_stale_temporaries();
bool pak_import_emulator_file(uint64_t size, Image& destination, bool fatal);

}  // namespace morva::pak
