/*
 * Turns text into JSON and back for the mod code: a strict reader for one whole document, a
 * lenient reader that stops after the first value, and a file reader that runs the lenient one on
 * a path and then on its backup copy.
 */
#include "mod_json.h"

#include <sstream>

#include "platform/files.h"
#include "recomp/backup_files.h"
#include "recomp/mod_files.h"

namespace recomp::mods {

bool parse_json_whole(std::string_view text, nlohmann::json& out) {
    if (platform::json_too_deep_at(text, max_json_nesting) != 0) return false;
    // With exceptions off, a syntax error comes back as a discarded value, which the next line
    // turns into false.
    out = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
    return !out.is_discarded();
}

bool parse_json_first_value(std::string_view text, nlohmann::json& out) {
    if (platform::json_too_deep_at(text, max_json_nesting) != 0) return false;
    // The stream reader stops after the first value.
    std::istringstream in{std::string(text)};
    try {
        in >> out;
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

bool read_json_with_backup(const std::filesystem::path& path, nlohmann::json& out) {
    for (const auto& p : {path, backup_path(path)}) {
        std::string text;
        // An empty result from the read counts as success; a file that reads well but does not
        // parse still falls through to the backup.
        if (platform::read_regular_file(p, text, max_mod_file_bytes).empty() && parse_json_first_value(text, out))
            return true;
    }
    return false;
}

std::string dump_json(const nlohmann::json& document) {
    return document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace recomp::mods
