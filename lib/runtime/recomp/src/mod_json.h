#pragma once
// JSON read from mods, mods.json and option files: outside text, checked for depth before it
// is parsed and read only from regular files of bounded size.
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace recomp::mods {

// Deeper nesting is refused before parsing; no mod file comes near it.
inline constexpr int max_json_nesting = 64;

// The whole text as one strict JSON value (nothing but white space after it, no comments).
bool parse_json_whole(std::string_view text, nlohmann::json& out);
// The first JSON value of the text; what follows it is ignored.
bool parse_json_first_value(std::string_view text, nlohmann::json& out);
// The first value of the file, or of its ".bak" copy when the file cannot be read or parsed.
bool read_json_with_backup(const std::filesystem::path& path, nlohmann::json& out);
// Four spaces per level, keys in byte order, no newline at the end; bytes that are not UTF-8
// are replaced rather than refused.
std::string dump_json(const nlohmann::json& document);

}  // namespace recomp::mods
