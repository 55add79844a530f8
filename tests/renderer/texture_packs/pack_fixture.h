#pragma once
// Test helpers for texture packs: temporary folders, files, archives built by hand (any
// method, crafted headers) and by the zip tool, and an in-memory file system.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "texture_packs/file_system.h"

namespace packs_test {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& text);
std::string textOf(const Bytes& bytes);

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}
    explicit TempFolder(const std::filesystem::path& base);
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, const Bytes& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);
// Runs a shell command; true when it exits with 0.
bool run(const std::string& command);

// One entry of a hand-built archive.
struct ZipBuildEntry {
    std::string name;
    uint16_t method = 0;  // 0 stored, 8 raw deflate, 93 Zstandard; others store the content
    Bytes content;        // uncompressed
    std::optional<Bytes> compressed;         // given instead of compressing `content`
    std::optional<uint64_t> declaredSize;    // uncompressed size written in the headers
    std::optional<uint64_t> centralOffset;   // local header offset written in the directory
    bool zip64 = false;                      // sizes and offset through the zip64 extra field
    uint32_t localSignature = 0x04034B50;
};

struct ZipBuildOptions {
    bool zip64End = false;  // zip64 end record and locator
};

Bytes buildZip(const std::vector<ZipBuildEntry>& entries, ZipBuildOptions options = {});
Bytes deflateRaw(const Bytes& content);
Bytes compressZstd(const Bytes& content);

// Every file a file system lists (separators made '/'), with its size and bytes as read.
struct ListedFile {
    uint64_t size = 0;
    Bytes content;
    bool read = false;
    bool operator==(const ListedFile&) const = default;
};
std::map<std::string, ListedFile> listAndRead(const Prism::FileSystem& fileSystem);

// A pack held in memory: lists exactly the given paths, in the given order.
class MemoryFileSystem : public Prism::FileSystem {
public:
    explicit MemoryFileSystem(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    Prism::FileSystemIterator begin() const override;
    Prism::FileSystemIterator end() const override;
    bool readFile(const std::string& path, uint8_t* destination, size_t capacity) const override;
    uint64_t fileSize(const std::string& path) const override;
    bool exists(const std::string& path) const override;
    std::string canonicalPath(const std::string& path) const override;

    // Files present but not listed (a file system whose listing is empty).
    std::vector<std::string> hidden;
    std::map<std::string, std::string> contents;

private:
    std::vector<std::string> paths_;
};

}  // namespace packs_test
