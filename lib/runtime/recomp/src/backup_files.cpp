#include "recomp/backup_files.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/files.h"

namespace recomp {
namespace fs = std::filesystem;

fs::path backup_path(const fs::path& path) {
    fs::path p = path;
    p += ".bak";
    return p;
}

fs::path temp_path(const fs::path& path) {
    fs::path p = path;
    p += ".temp";
    return p;
}

std::ifstream open_input_file_with_backup(const fs::path& path, std::ios_base::openmode mode) {
    std::ifstream f(path, mode);
    if (f.good()) return f;
    return open_backup_file(path, mode);
}

std::ifstream open_backup_file(const fs::path& path, std::ios_base::openmode mode) {
    return std::ifstream(backup_path(path), mode);
}

std::ofstream open_output_file_with_backup(const fs::path& path, std::ios_base::openmode mode) {
    // A new file every time: whatever stands at the name (a link, a FIFO) is removed first,
    // so that the stream neither writes through it nor waits on it.
    ::unlink(temp_path(path).c_str());
    return std::ofstream(temp_path(path), mode);
}

namespace {
bool sync_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies an existing target over its backup through the atomic writer; false, with the
// reason in `error`, when that copy failed. Only a regular file is copied.
bool keep_backup(const fs::path& path, std::string* error) {
    std::string bytes;
    bool missing = false;
    const std::string why = platform::read_regular_file(path, bytes, UINT64_MAX, &missing);
    if (missing) return true;
    if (!why.empty()) {
        if (error) *error = "cannot read " + path.string() + ": " + why;
        return false;
    }
    // The target's own write, which follows, syncs the folder for both.
    return platform::write_file_atomic(backup_path(path), bytes, error, nullptr, platform::FolderSync::none);
}
}  // namespace

bool finalize_output_file_with_backup(const fs::path& path) {
    std::error_code ec;
    const fs::path tmp = temp_path(path);
    if (!fs::is_regular_file(tmp, ec)) return false;
    if (!keep_backup(path, nullptr)) return false;
    // The temporary file reaches the disk before it replaces the target, and the replacement
    // is one rename, so an interruption leaves either the old or the new file, never a
    // truncated one.
    if (!sync_file(tmp)) return false;
    fs::rename(tmp, path, ec);
    if (ec) return false;
    sync_folder(path.parent_path());
    return true;
}

bool write_file_with_backup(const fs::path& path, std::string_view data, std::string* error) {
    return keep_backup(path, error) && platform::write_file_atomic(path, data, error);
}

bool read_file_with_backup(const fs::path& path, std::string& bytes, std::string* error) {
    bool missing = false;
    std::string why = platform::read_regular_file(path, bytes, UINT64_MAX, &missing);
    if (why.empty()) return true;
    bool backup_missing = false;
    const std::string backup_why = platform::read_regular_file(backup_path(path), bytes, UINT64_MAX, &backup_missing);
    if (backup_why.empty()) return true;
    // What is missing is no fault; the first thing there that could not be read is.
    if (error) {
        if (!missing) *error = "cannot read " + path.string() + ": " + why;
        else if (!backup_missing) *error = "cannot read " + backup_path(path).string() + ": " + backup_why;
        else error->clear();
    }
    return false;
}

}  // namespace recomp
