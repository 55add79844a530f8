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

// Copies an existing target over its backup; false when that copy failed.
bool keep_backup(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return true;
    fs::copy_file(path, backup_path(path), fs::copy_options::overwrite_existing, ec);
    return !ec;
}
}  // namespace

bool finalize_output_file_with_backup(const fs::path& path) {
    std::error_code ec;
    const fs::path tmp = temp_path(path);
    if (!fs::is_regular_file(tmp, ec)) return false;
    if (!keep_backup(path)) return false;
    // The temporary file reaches the disk before it replaces the target, and the replacement
    // is one rename, so an interruption leaves either the old or the new file, never a
    // truncated one.
    if (!sync_file(tmp)) return false;
    fs::rename(tmp, path, ec);
    if (ec) return false;
    sync_folder(path.parent_path());
    return true;
}

bool write_file_with_backup(const fs::path& path, std::string_view data) {
    return keep_backup(path) && platform::write_file_atomic(path, data);
}

}  // namespace recomp
