/*
 * Resolves a pack name to a folder or an archive on disk and reads single files out of it.
 * read_pack_file checks both names before it builds any path from them, lets pack_folder search
 * the disk again on each call, and then takes the folder or the archive route. Open archives are
 * shared through a cache keyed by path and guarded by pack_mutex; the folder route keeps no state.
 * Output bytes are replaced only after a complete read, so a failed call leaves the caller's
 * buffer as it was.
 */
#include "pack_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "paths.h"
#include "settings.h"
#include "texture_packs/file_system_zip.h"
#include "texture_packs/path_safety.h"

namespace morva {
namespace fs = std::filesystem;

namespace {

// Empty means the real folders. No lock guards it, so it has to be set while no other thread is
// looking up packs.
std::vector<fs::path> g_test_folders;

// An archive opened once; `reader` is null when the opening failed.
struct CachedArchive {
    std::unique_ptr<Prism::FileSystem> reader;
};

// A function-local static is built on first use, so packs can be read even while other globals are
// still being initialised.
std::mutex& pack_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<fs::path, CachedArchive>& archive_cache() {
    static std::map<fs::path, CachedArchive> cache;
    return cache;
}

// A pack name is one plain file-name segment.
bool pack_name_allowed(const std::string& name) {
    if (!Prism::isSafeRelativePath(name)) return false;
    // "." would name the search folder itself, and a name with a separator would reach below
    // another pack.
    if (name == "." || name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    return true;
}

// A path inside a pack: relative, '/' separators only, nothing that climbs out.
bool file_name_allowed(const std::string& file) {
    if (!Prism::isSafeRelativePath(file)) return false;
    return file.find('\\') == std::string::npos;
}

// The error_code form does not throw; a missing or unreadable path simply counts as no folder.
bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// True for anything present that is not a folder, so a directory whose name ends in ".rtz" is not
// taken for an archive.
bool is_other_file(const fs::path& p) {
    std::error_code ec;
    const fs::file_status status = fs::status(p, ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

// The characters pass as unsigned char because tolower is undefined for negative values, which
// bytes of UTF-8 names may have as plain char.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Meant for a non-empty result of pack_folder, which is either a folder or some other existing
// file.
bool is_archive(const fs::path& pack) { return !is_folder(pack); }

bool read_folder_file(const fs::path& pack, const std::string& file, std::vector<uint8_t>& bytes) {
    const fs::path path = pack / Prism::pathFromUtf8(file);
    // Only regular files (a FIFO would be waited on), and none larger than an archive entry
    // may be: no file of a pack comes near it.
    std::error_code ec;
    // The order matters: the type is checked before the size. When file_size fails it returns the
    // largest possible value, which the limit refuses as well.
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > Prism::ZipMaxEntryBytes || ec) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    bytes = std::move(data);
    return true;
}

// The lock is held from the cache lookup to the end of the read, so threads take turns on the
// shared readers.
bool read_archive_file(const fs::path& pack, const std::string& file, std::vector<uint8_t>& bytes) {
    std::lock_guard lock(pack_mutex());
    auto [it, added] = archive_cache().try_emplace(pack);
    // Only the first request for a path opens it. A null reader stays in the map, which is how a
    // failure is remembered, and an archive changed on disk under the same path is not opened
    // again.
    if (added) it->second.reader = Prism::FileSystemZip::create(pack, "");
    const Prism::FileSystem* reader = it->second.reader.get();
    if (reader == nullptr) return false;
    std::string entry = file;
    // An exact name wins at once. Otherwise the entries are scanned in the reader's order and the
    // first match is taken, should several differ only in case.
    if (!reader->exists(entry)) {
        // Entry names match without regard to case.
        const std::string wanted = lower(file);
        entry.clear();
        for (auto e = reader->begin(); e != reader->end(); ++e) {
            if (lower(*e) == wanted) {
                entry = *e;
                break;
            }
        }
        if (entry.empty()) return false;
    }
    const uint64_t size = reader->fileSize(entry);
    std::vector<uint8_t> data(size);
    uint8_t none = 0;
    // data() of an empty vector may be null, so an empty entry is read through the address of a
    // spare byte.
    if (!reader->readFile(entry, size != 0 ? data.data() : &none, size)) return false;
    bytes = std::move(data);
    return true;
}

}  // namespace

std::vector<fs::path> pack_search_folders() {
    if (!g_test_folders.empty()) return g_test_folders;
    return {exe_folder() / "texture-packs", settings::folder() / "texture-packs"};
}

void set_pack_search_folders_for_test(std::vector<fs::path> folders) { g_test_folders = std::move(folders); }

// Goes through the search folders in order and stops at the first that holds the pack in either
// form, even if a later folder has a newer copy.
fs::path pack_folder(const std::string& name) {
    if (!pack_name_allowed(name)) return {};
    const fs::path leaf = Prism::pathFromUtf8(name);
    for (const fs::path& folder : pack_search_folders()) {
        const fs::path dir = folder / leaf;
        fs::path archive = dir;
        // Appending keeps dots in the name: "a.b" becomes "a.b.rtz", where replacing the extension
        // would lose ".b".
        archive += ".rtz";
        const bool has_dir = is_folder(dir);
        const bool has_archive = is_other_file(archive);
        if (has_dir && has_archive) {
            // The later-written of the two; an unreadable folder time gives the archive.
            std::error_code dir_error, archive_error;
            const auto dir_time = fs::last_write_time(dir, dir_error);
            const auto archive_time = fs::last_write_time(archive, archive_error);
            // On equal times the archive wins. If only the archive's time cannot be read, the
            // folder is taken.
            if (!dir_error && (archive_error || dir_time > archive_time)) return dir;
            return archive;
        }
        if (has_dir) return dir;
        if (has_archive) return archive;
    }
    return {};
}

bool read_pack_file(const std::string& name, const std::string& file, std::vector<uint8_t>& bytes) {
    if (!file_name_allowed(file)) return false;
    const fs::path pack = pack_folder(name);
    if (pack.empty()) return false;
    if (is_archive(pack)) return read_archive_file(pack, file, bytes);
    return read_folder_file(pack, file, bytes);
}

// Skips leading white space and stops at the next: "  abc def" gives "abc", from index 2 up to 5.
// A file of white space alone gives the same empty text as one that cannot be read.
std::string read_pack_text(const std::string& name, const std::string& file) {
    std::vector<uint8_t> bytes;
    if (!read_pack_file(name, file, bytes)) return {};
    size_t i = 0;
    while (i < bytes.size() && std::isspace(bytes[i])) i++;
    size_t end = i;
    while (end < bytes.size() && !std::isspace(bytes[end])) end++;
    return std::string(bytes.begin() + i, bytes.begin() + end);
}

}  // namespace morva
