#pragma once
// A texture pack shipped as one zip archive. The archive stays open for the file system's
// whole life; the central directory is read once into an index, and every read goes from
// the file into the caller's buffer: read straight in (stored), or through raw deflate or
// Zstandard a piece at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "texture_packs/file_system.h"
#include "texture_packs/archive_file.h"

namespace Prism {

enum class ZipCompression : uint32_t {
    Stored = 0,   // zip method 0
    Deflate = 1,  // zip method 8
    Zstd = 2,     // zip method 93
};

struct ZipEntry {
    uint64_t localHeaderOffset = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t crc32 = 0;  // not verified on read
    ZipCompression compression = ZipCompression::Stored;
    // The entry's local header and data must end at or before this offset: the next
    // entry's local header, or the central directory. Keeps a crafted local header from
    // reaching into other entries or past the archive.
    uint64_t dataLimit = 0;
};

// Largest entry an archive may declare: more than any file of a real pack (the largest, a
// low-mip cache, is held to the same). Callers allocate fileSize() bytes before reading, so a
// crafted size must be refused up front.
inline constexpr uint64_t ZipMaxEntryBytes = uint64_t(256) << 20;
// Largest central directory read: some hundred thousand entries with long names.
inline constexpr uint64_t ZipMaxDirectoryBytes = uint64_t(64) << 20;

class FileSystemZip : public FileSystem {
public:
    // Null when the archive cannot be opened or its central directory cannot be read.
    static std::unique_ptr<FileSystem> create(const std::filesystem::path& archivePath,
                                              const std::string& rootFolder);

    FileSystemZip(const std::filesystem::path& archivePath, const std::string& rootFolder);
    ~FileSystemZip() override;

    FileSystemIterator begin() const override;
    FileSystemIterator end() const override;
    bool readFile(const std::string& path, uint8_t* destination, size_t capacity) const override;
    uint64_t fileSize(const std::string& path) const override;
    bool exists(const std::string& path) const override;
    std::string canonicalPath(const std::string& path) const override;

    bool opened() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace Prism
