#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Files written so that a failed or interrupted write never destroys the last good copy:
// new contents go to a temporary sibling ("<path>.temp" for the streams, the platform's fresh
// "<path>.tmp" for whole files), the old file is kept as "<path>.bak", and readers fall back
// to the backup when the target cannot be read.
namespace recomp {

std::ifstream open_input_file_with_backup(const std::filesystem::path& path,
                                          std::ios_base::openmode mode = std::ios_base::in);
std::ifstream open_backup_file(const std::filesystem::path& path,
                               std::ios_base::openmode mode = std::ios_base::in);
std::ofstream open_output_file_with_backup(const std::filesystem::path& path,
                                           std::ios_base::openmode mode = std::ios_base::out);
// After the caller wrote and closed the temporary file: keeps the old file as the backup and
// moves the temporary file over the target. False when a step failed; the target is then
// untouched.
bool finalize_output_file_with_backup(const std::filesystem::path& path);
// Keeps the old file as the backup, then replaces the target with `data` through the
// platform's atomic write ("<path>.tmp", made fresh, synced, renamed). False when a step
// failed, with the file and the system's reason in `error`; the target is then untouched.
bool write_file_with_backup(const std::filesystem::path& path, std::string_view data, std::string* error = nullptr);
// Reads the target, else its backup, whole into `bytes`; only regular files are read, and
// nothing is waited on. False when neither could be read, with the reason in `error` (the
// first of the two that is there but could not be read; empty when neither is there).
bool read_file_with_backup(const std::filesystem::path& path, std::string& bytes, std::string* error = nullptr);

std::filesystem::path backup_path(const std::filesystem::path& path);
std::filesystem::path temp_path(const std::filesystem::path& path);

}  // namespace recomp
