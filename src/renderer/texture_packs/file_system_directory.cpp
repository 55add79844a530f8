/*
 * Lists and reads a texture pack stored as a folder, keeping access within the pack's root. The
 * iterator walks the tree and stops only at regular files, while the lookup methods pass the
 * caller's path through containedPath, which resolves links and refuses targets outside the root.
 * Listed and canonical paths are both relative to the resolved root, so the two can be compared.
 */
#include "texture_packs/file_system_directory.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "texture_packs/path_safety.h"

namespace fs = std::filesystem;

namespace Prism {

// A null walk_ is the end state, also for an empty folder. The walk does not descend into linked
// folders, and a root that cannot be opened makes the constructor throw.
FileSystemDirectoryIterator::FileSystemDirectoryIterator(const fs::path& root)
    : walk_(std::make_unique<fs::recursive_directory_iterator>(root)),
      root_(root),
      canonicalRoot_(fs::weakly_canonical(root)) {
    if (*walk_ == fs::recursive_directory_iterator()) {
        walk_.reset();
        return;
    }
    skipToFile();
}

bool FileSystemDirectoryIterator::reportable(const fs::directory_entry& entry) const {
    // Status through links. An entry whose status cannot be read (a link in a loop, a link
    // to where the program may not look) is passed over: the rest of the pack still counts.
    std::error_code statusError;
    const fs::file_status status = entry.status(statusError);
    if (statusError && statusError != std::errc::no_such_file_or_directory) {
        fprintf(stderr, "Texture pack %s: %s passed over: %s\n", utf8FromPath(root_).c_str(),
                utf8FromPath(entry.path().lexically_relative(root_)).c_str(), statusError.message().c_str());
        return false;
    }
    // Folders end here too, but the walk still enters them. A link whose target is missing is
    // dropped without a message.
    if (!fs::is_regular_file(status)) {
        return false;
    }
    if (!entry.is_symlink()) {
        return true;
    }
    // A link is reported only when its target lies inside the pack.
    std::error_code error;
    fs::path target = fs::canonical(entry.path(), error);
    return !error && isWithinRoot(target, canonicalRoot_);
}

void FileSystemDirectoryIterator::skipToFile() {
    while (walk_ && !reportable(**walk_)) {
        // Resetting walk_ at the end stops the loop, since the condition tests it first.
        ++*walk_;
        if (*walk_ == fs::recursive_directory_iterator()) {
            walk_.reset();
        }
    }
}

const std::string& FileSystemDirectoryIterator::currentPath() {
    if (!cacheValid_) {
        // Links are resolved, so a link is listed under its target's path. Must not be called at
        // the end, where walk_ is null.
        fs::path entry = fs::weakly_canonical((*walk_)->path());
        cachedPath_ = utf8FromPath(entry.lexically_relative(canonicalRoot_));
        cacheValid_ = true;
    }
    return cachedPath_;
}

void FileSystemDirectoryIterator::increment() {
    cacheValid_ = false;
    if (!walk_) {
        return;
    }
    ++*walk_;
    if (*walk_ == fs::recursive_directory_iterator()) {
        walk_.reset();
        return;
    }
    skipToFile();
}

bool FileSystemDirectoryIterator::equals(const FileSystemIteratorImplementation& other) const {
    const auto& that = static_cast<const FileSystemDirectoryIterator&>(other);
    // Two separate iterators on the same file compare unequal; this serves for loops that test
    // against end().
    return this == &that || (!walk_ && !that.walk_);
}

FileSystemDirectory::FileSystemDirectory(const fs::path& root)
    : root_(root), end_(std::make_shared<FileSystemDirectoryIterator>()) {}

FileSystemIterator FileSystemDirectory::begin() const {
    return FileSystemIterator(std::make_shared<FileSystemDirectoryIterator>(root_));
}

FileSystemIterator FileSystemDirectory::end() const { return end_; }

fs::path FileSystemDirectory::containedPath(const std::string& path) const {
    fs::path relative = pathFromUtf8(path);
    // Joining a rooted path to root_ would replace root_ altogether.
    if (relative.has_root_path()) {
        return {};
    }
    std::error_code error;
    // canonical fails on a missing file, so an empty result means either missing or outside. It
    // also resolves "..": "a/../b.png" passes if folder a exists, while a path that climbs out of
    // the root is refused below.
    fs::path resolved = fs::canonical(root_ / relative, error);
    if (error) {
        return {};
    }
    fs::path canonicalRoot = fs::canonical(root_, error);
    if (error || !isWithinRoot(resolved, canonicalRoot)) {
        return {};
    }
    return resolved;
}

bool FileSystemDirectory::readFile(const std::string& path, uint8_t* destination,
                                   size_t capacity) const {
    fs::path resolved = containedPath(path);
    if (resolved.empty()) {
        return false;
    }
    std::ifstream stream(resolved, std::ios::binary);
    if (!stream.is_open()) {
        return false;
    }
    stream.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(capacity));
    // A file shorter than capacity sets the end and fail bits but not bad, so it still counts as
    // read, and the rest of the destination is left untouched.
    return !stream.bad();
}

uint64_t FileSystemDirectory::fileSize(const std::string& path) const {
    fs::path resolved = containedPath(path);
    if (resolved.empty()) {
        return 0;
    }
    std::error_code error;
    uintmax_t size = fs::file_size(resolved, error);
    return error ? 0 : size;
}

bool FileSystemDirectory::exists(const std::string& path) const {
    // An empty path would otherwise resolve to the root itself and count as existing.
    if (path.empty()) {
        return false;
    }
    fs::path relative = pathFromUtf8(path);
    if (relative.has_root_path() || !fs::exists(root_ / relative)) {
        return false;
    }
    // A link leading out of the pack exists on disk but is reported as absent.
    return !containedPath(path).empty();
}

std::string FileSystemDirectory::canonicalPath(const std::string& path) const {
    fs::path resolved = containedPath(path);
    if (resolved.empty()) {
        return {};
    }
    std::error_code error;
    fs::path canonicalRoot = fs::weakly_canonical(root_, error);
    if (error) {
        return {};
    }
    return utf8FromPath(resolved.lexically_relative(canonicalRoot));
}

}  // namespace Prism
