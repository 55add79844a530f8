#pragma once
// A texture pack that is a folder on disk.
#include <filesystem>
#include <memory>
#include <string>

#include "texture_packs/file_system.h"

namespace Prism {

class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    // The end state: no walk.
    FileSystemDirectoryIterator() = default;
    // Starts a walk over `root` at its first regular file. Raises the file-system error when
    // the walk cannot start.
    explicit FileSystemDirectoryIterator(const std::filesystem::path& root);

    const std::string& currentPath() override;
    void increment() override;
    bool equals(const FileSystemIteratorImplementation& other) const override;

private:
    void skipToFile();
    bool reportable(const std::filesystem::directory_entry& entry) const;

    std::unique_ptr<std::filesystem::recursive_directory_iterator> walk_;
    std::filesystem::path root_;
    std::filesystem::path canonicalRoot_;
    std::string cachedPath_;
    bool cacheValid_ = false;
};

class FileSystemDirectory : public FileSystem {
public:
    // Does not touch the disk; the root is kept exactly as given.
    explicit FileSystemDirectory(const std::filesystem::path& root);

    FileSystemIterator begin() const override;
    FileSystemIterator end() const override;
    bool readFile(const std::string& path, uint8_t* destination, size_t capacity) const override;
    uint64_t fileSize(const std::string& path) const override;
    bool exists(const std::string& path) const override;
    std::string canonicalPath(const std::string& path) const override;

private:
    // root/path made canonical, or empty when it does not resolve to something inside the
    // root (links are followed, so a link cannot lead a read out of the pack).
    std::filesystem::path containedPath(const std::string& path) const;

    std::filesystem::path root_;
    FileSystemIterator end_;
};

}  // namespace Prism
