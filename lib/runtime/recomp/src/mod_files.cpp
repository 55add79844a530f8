// A mod's files: in a zip archive (mapped, entries checked) or in a folder.
#include "recomp/mod_files.h"

#include "platform/files.h"
#include "platform/zip.h"
#include "recomp/pi.h"

namespace recomp::mods {
namespace fs = std::filesystem;

namespace {
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
}  // namespace

bool is_safe_mod_relative_path(const std::string& relative_path) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative_path.find('/', start);
        // For the last part slash is npos, and the huge count is cut by substr to the rest of the
        // string. Empty parts, as in "a//b" or "a/", are put to the check too.
        if (!is_plain_file_name(relative_path.substr(start, slash - start))) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

// An early return leaves entries_ empty, so every later lookup finds nothing. archive_ must stay
// unchanged for the life of the handle, because read_file unpacks from it.
ZipModFileHandle::ZipModFileHandle(const fs::path& archive_path, ModOpenError& error) {
    if (!platform::read_regular_file(archive_path, archive_, max_mod_archive_bytes).empty()) {
        error = ModOpenError::FileError;
        return;
    }
    platform::ZipCentralDirectory directory;
    if (!platform::read_zip_central_directory(bytes(archive_), archive_.size(), directory)) {
        error = ModOpenError::InvalidZip;
        return;
    }
    directory_offset_ = directory.offset;
    for (platform::ZipCentralEntry& entry : directory.entries) {
        if (entry.folder) continue;
        // The name is copied first, since the entry it belongs to is moved away in the same call
        // that uses it as the key.
        auto name = entry.name;
        // try_emplace keeps the first of two entries with the same name.
        entries_.try_emplace(std::move(name), std::make_unique<platform::ZipCentralEntry>(std::move(entry)));
    }
    error = ModOpenError::Good;
}

ZipModFileHandle::~ZipModFileHandle() = default;

// exists is false also when the entry is there but cannot be unpacked within the size limit,
// whereas file_exists looks only at the directory.
std::vector<uint8_t> ZipModFileHandle::read_file(const std::string& relative_path, bool& exists) const {
    std::vector<uint8_t> out;
    auto it = entries_.find(relative_path);
    exists = it != entries_.end() &&
             platform::read_zip_entry(bytes(archive_), directory_offset_, *it->second, max_mod_file_bytes, out);
    return out;
}

bool ZipModFileHandle::file_exists(const std::string& relative_path) const {
    return entries_.count(relative_path) != 0;
}

LooseModFileHandle::LooseModFileHandle(const fs::path& root, ModOpenError& error) : root_(root) {
    std::error_code ec;
    const fs::file_status status = fs::status(root, ec);
    if (ec) error = ModOpenError::FileError;
    else if (!fs::is_directory(status)) error = ModOpenError::NotAFileOrFolder;
    else error = ModOpenError::Good;
}

std::vector<uint8_t> LooseModFileHandle::read_file(const std::string& relative_path, bool& exists) const {
    exists = false;
    // The check comes before the join, because operator/ would drop root_ if given an absolute
    // path. A refused path reads as absent.
    if (!is_safe_mod_relative_path(relative_path)) return {};
    std::string text;
    if (!platform::read_regular_file(root_ / relative_path, text, max_mod_file_bytes).empty()) return {};
    exists = true;
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool LooseModFileHandle::file_exists(const std::string& relative_path) const {
    if (!is_safe_mod_relative_path(relative_path)) return false;
    std::error_code ec;
    const fs::file_status status = fs::status(root_ / relative_path, ec);
    return !ec && !fs::is_directory(status);
}

}  // namespace recomp::mods
