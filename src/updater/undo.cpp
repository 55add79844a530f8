/*
 * Puts the previous files back after an update, guided by the record kept in the work folder.
 * Files the update added are moved out of the install folder first, then each replaced file is
 * swapped for its earlier copy. Files taken out go to the "undone" folder instead of being
 * deleted, which lets a failed swap be reversed. Once every replaced file is back, the stored
 * copies and hashes are dropped, the result is written and the program restarts.
 */
#include <nlohmann/json.hpp>

#include "internal.h"

namespace updater {

using json = nlohmann::json;

namespace {
struct UndoRecord {
    std::vector<std::string> added;
    std::vector<std::string> replaced;
    std::string version;
};

std::vector<std::string> path_list(const json& doc, const char* key) {
    std::vector<std::string> out;
    auto it = doc.find(key);
    // A missing key means an empty list, but a wrong type throws: ["a", 3] gives up the whole
    // record instead of keeping "a".
    if (it == doc.end()) return out;
    if (!it->is_array()) throw WrongType{};
    for (const auto& p : *it) {
        if (!p.is_string()) throw WrongType{};
        out.push_back(p.get<std::string>());
    }
    return out;
}

// A record of another shape counts as no record at all.
std::optional<UndoRecord> read_undo_record(const fs::path& file) {
    try {
        json doc = parse_json(read_whole_file(file));
        if (!doc.is_object()) return std::nullopt;
        UndoRecord r;
        r.added = path_list(doc, "added");
        r.replaced = path_list(doc, "replaced");
        r.version = text_member(doc, "version");
        return r;
    } catch (const json::exception&) {
    } catch (const WrongType&) {
    }
    return std::nullopt;
}
} // namespace

void undo_update() {
    const fs::path work = work_folder();
    const fs::path install = install_folder();
    auto record = read_undo_record(work / "previous" / "info.json");
    if (!record) {
        set_state(error, "There's nothing to undo");
        return;
    }
    for (const std::string& path : record->added) {
        if (!is_safe_update_path(path)) continue;
        move_file(below(install, path), below(work / "undone", path));
    }
    for (const std::string& path : record->replaced) {
        if (!is_safe_update_path(path)) continue;
        const fs::path target = below(install, path);
        const fs::path taken = below(work / "undone", path);
        // Remembers whether a file was taken from the target, so that it's put back only if there
        // was one.
        bool moved = move_file(target, taken);
        if (!move_file(below(work / "previous", path), target)) {
            if (moved) move_file(taken, target);
            set_state(error, "Undo couldn't put back " + path);
            return;
        }
    }
    remove_all_quietly(work / "previous");
    remove_quietly(work / "hashes.json");
    write_file_atomic(work / "result.json", json{{"done", "Back to " + record->version}}.dump());
    log("undone: back to " + record->version);
    restart_program();
    // Reached only when restart_program returns, so by then the restart has failed.
    set_state(error, "Undo put the files back, but couldn't restart: start the game again");
}

} // namespace updater
