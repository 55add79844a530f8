#pragma once
#include <filesystem>
#include <fstream>
#include <string_view>

// Files written so that a failed or interrupted write never destroys the last good copy:
// new contents go to "<path>.temp", the old file is kept as "<path>.bak", and readers fall
// back to the backup when the target cannot be opened.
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
// platform's atomic write ("<path>.tmp", synced, renamed). False when a step failed; the
// target is then untouched.
bool write_file_with_backup(const std::filesystem::path& path, std::string_view data);

std::filesystem::path backup_path(const std::filesystem::path& path);
std::filesystem::path temp_path(const std::filesystem::path& path);

}  // namespace recomp
