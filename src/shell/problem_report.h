#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Problem reports: one ZIP archive with the report text, the crash note, the session logs,
// the settings and the saves, plus what the caller adds. The folder keeps the ten newest.
namespace morva {

struct ReportFile {
    std::string name;  // entry path inside the archive, forward slashes
    std::vector<uint8_t> bytes;
};

void set_report_paths(const std::filesystem::path& data_folder, const std::filesystem::path& pak_path);
// Returns the archive's path, or an empty path when no report could be written.
std::filesystem::path write_problem_report(const std::string& reason, const std::vector<ReportFile>& extra = {});
// The report the features ask for (the pause menu's): extra files as (name, bytes) pairs.
std::filesystem::path write_report_for_features(const std::string& reason,
                                                const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra);
std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path);
// The text with every mention of the user's home folders replaced by "~" (ASCII letters
// compared without case); private texts shorter than two characters are left alone.
std::string scrub_private_paths(std::string text, const std::vector<std::string>& private_texts);
// The report's text for a reason and a time stamp.
std::string report_text(const std::string& reason, const std::string& made);
// Keeps the `keep` newest "report-*.zip" files of a folder.
void prune_reports(const std::filesystem::path& folder, std::size_t keep = 10);

}  // namespace morva
