/*
 * Puts texture pack files on disk or in memory and reads a whole file system back for comparison.
 * TempFolder owns a folder on disk that writeFile and run can fill, while MemoryFileSystem serves
 * paths and contents set by the test. listAndRead walks either kind through the common FileSystem
 * interface, so two listings can be compared as maps.
 */
#include "pack_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace packs_test {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TempFolder::TempFolder(const std::filesystem::path& base) {
    // mkdtemp replaces the X characters in place, so it needs a writable string, which then holds
    // the real path.
    std::string pattern = (base / "morva-packs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    // mkdtemp creates the folder for its owner alone; this lets other users list and enter it.
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, const std::string& text) { writeFile(path, bytesOf(text)); }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::map<std::string, ListedFile> listAndRead(const Prism::FileSystem& fileSystem) {
    std::map<std::string, ListedFile> files;
    for (auto it = fileSystem.begin(), end = fileSystem.end(); it != end; ++it) {
        std::string path = *it;
        ListedFile file;
        file.size = fileSystem.fileSize(path);
        file.content.assign(file.size, 0);
        // Reads under the path exactly as listed; separators are changed only afterwards, for the
        // map key. If the read fails, the entry is still kept, with read false.
        file.read = fileSystem.readFile(path, file.content.data(), file.content.size());
        std::replace(path.begin(), path.end(), '\\', '/');
        files[path] = std::move(file);
    }
    return files;
}

namespace {

// Borrows the path list, so the file system must outlive its iterators. Equality compares
// positions alone and is meaningful only within one file system.
class MemoryIterator : public Prism::FileSystemIteratorImplementation {
public:
    MemoryIterator(const std::vector<std::string>* paths, size_t position) : paths_(paths), position_(position) {}
    const std::string& currentPath() override { return (*paths_)[position_]; }
    void increment() override { position_++; }
    bool equals(const Prism::FileSystemIteratorImplementation& other) const override {
        return position_ == static_cast<const MemoryIterator&>(other).position_;
    }

private:
    const std::vector<std::string>* paths_;
    size_t position_;
};

}  // namespace

Prism::FileSystemIterator MemoryFileSystem::begin() const {
    return Prism::FileSystemIterator(std::make_shared<MemoryIterator>(&paths_, 0));
}
Prism::FileSystemIterator MemoryFileSystem::end() const {
    return Prism::FileSystemIterator(std::make_shared<MemoryIterator>(&paths_, paths_.size()));
}
// Copies nothing when the buffer is too small: 5 bytes of content with a capacity of 4 return
// false. A path that is listed but has no contents exists, yet has size 0 and cannot be read.
bool MemoryFileSystem::readFile(const std::string& path, uint8_t* destination, size_t capacity) const {
    auto found = contents.find(path);
    if (found == contents.end() || capacity < found->second.size()) return false;
    std::copy(found->second.begin(), found->second.end(), destination);
    return true;
}
uint64_t MemoryFileSystem::fileSize(const std::string& path) const {
    auto found = contents.find(path);
    return found == contents.end() ? 0 : found->second.size();
}
bool MemoryFileSystem::exists(const std::string& path) const {
    return std::find(paths_.begin(), paths_.end(), path) != paths_.end() ||
           std::find(hidden.begin(), hidden.end(), path) != hidden.end() || contents.count(path) != 0;
}
std::string MemoryFileSystem::canonicalPath(const std::string& path) const { return exists(path) ? path : std::string(); }

}  // namespace packs_test
