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
#include "zip_builder.h"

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

using kit::buildZip;
using kit::compressZstd;
using kit::deflateRaw;
using kit::ZipBuildEntry;
using kit::ZipBuildOptions;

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
