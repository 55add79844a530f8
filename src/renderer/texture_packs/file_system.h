#pragma once
// The one interface through which a texture pack's files are listed and read, whether the
// pack is a folder or an archive. Paths are UTF-8, relative to the pack's root.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Prism {

class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    // The current file's path relative to the root; valid until the next increment.
    virtual const std::string& currentPath() = 0;
    virtual void increment() = 0;
    // Only meaningful between iterators of the same file system object.
    virtual bool equals(const FileSystemIteratorImplementation& other) const = 0;
};

// Shared handle to one iterator: copies share (and move) the same position.
class FileSystemIterator {
public:
    FileSystemIterator() = default;
    explicit FileSystemIterator(std::shared_ptr<FileSystemIteratorImplementation> implementation)
        : implementation_(std::move(implementation)) {}

    const std::string& operator*() const { return implementation_->currentPath(); }
    FileSystemIterator& operator++() {
        implementation_->increment();
        return *this;
    }
    bool operator==(const FileSystemIterator& other) const {
        return implementation_->equals(*other.implementation_);
    }
    bool operator!=(const FileSystemIterator& other) const { return !(*this == other); }

private:
    std::shared_ptr<FileSystemIteratorImplementation> implementation_;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual FileSystemIterator begin() const = 0;
    virtual FileSystemIterator end() const = 0;
    virtual bool readFile(const std::string& path, uint8_t* destination, size_t capacity) const = 0;
    // 0 when the size cannot be read.
    virtual uint64_t fileSize(const std::string& path) const = 0;
    virtual bool exists(const std::string& path) const = 0;
    // The path as the file system spells it; empty when it cannot be resolved.
    virtual std::string canonicalPath(const std::string& path) const = 0;
};

}  // namespace Prism
