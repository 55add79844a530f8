// Putting a ready update in place. Files that may be in use are never overwritten in place:
// they are renamed aside, and whatever has to go is moved into folders the next start deletes.
#include <cstdio>
#include <iostream>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "internal.h"
#include "platform/process.h"

namespace updater {

using json = nlohmann::json;

namespace {

// One entry for each file already put in place. `existed` tells rollback whether `aside` holds an
// old copy to bring back.
struct AppliedFile {
    fs::path target;
    fs::path aside;
    bool existed = false;
};

struct ReadyFile {
    std::string path;
    bool exec = false;
};

// `from` is the version that was running when the update was downloaded, `version` the one it
// leads to.
struct ReadyList {
    std::string from;
    std::string version;
    std::vector<ReadyFile> files;
};

// The whole list is read and type-checked before anything moves; a list of another shape
// counts as unreadable.
std::optional<ReadyList> read_ready_list(const fs::path& file) {
    try {
        json doc = parse_json(read_whole_file(file));
        ReadyList list;
        list.from = text_member(doc, "from");
        list.version = text_member(doc, "version");
        // A list without "files" still counts as readable and simply has no files.
        if (auto files = doc.find("files"); files != doc.end()) {
            if (!files->is_array()) return std::nullopt;
            for (const auto& f : *files) list.files.push_back({text_member(f, "path"), flag_member(f, "exec")});
        }
        return list;
    } catch (const json::exception&) {
        return std::nullopt;
    } catch (const WrongType&) {
        return std::nullopt;
    }
}

void make_executable(const fs::path& target) {
    struct stat st{};
    if (stat(target.c_str(), &st) != 0) return;
    // st_mode also carries the file type, which the mask removes before the value goes to chmod.
    mode_t mode = st.st_mode & 07777;
    // Execute for whoever may read it.
    mode |= (mode & 0444) >> 2;
    // Worked through: 0644 has the read bits 0444, shifted by two they are 0111, and the result is
    // 0755. In the same way 0640 becomes 0750, so others gain nothing.
    chmod(target.c_str(), mode);
}

// Undoes the journal from the newest entry to the oldest, and returns false so that
// apply_ready_update can return it directly. The journal holds finished files only; a file that
// failed halfway is the caller's to restore.
bool rollback(const std::vector<AppliedFile>& journal, const fs::path& work, std::string& message) {
    std::error_code ec;
    // Both sides are made canonical, or a symbolic link in the install path would spoil the
    // relative path. With /opt/game as the base, /opt/game/data/a.bin goes to failed/data/a.bin.
    const fs::path base = fs::weakly_canonical(install_folder(), ec);
    for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
        ec.clear();
        fs::path rel = fs::weakly_canonical(it->target, ec).lexically_relative(base);
        if (ec) rel.clear();
        // The new file has to leave first, to free the name for the old one.
        move_file(it->target, work / "failed" / rel);
        if (it->existed) move_file(it->aside, it->target);
    }
    // Without ready.json the next start does not try the same update again.
    remove_quietly(work / "ready.json");
    remove_all_quietly(work / "new");
    write_file_atomic(work / "result.json", json{{"error", message}}.dump());
    return false;
}

} // namespace

void apply_at_start(const std::vector<std::string>& arguments) {
    // Kept before anything else, since restart_program passes these arguments to the new process.
    saved_arguments() = arguments;
    const fs::path work = work_folder();
    remove_all_quietly(work / "failed");
    remove_all_quietly(work / "undone");
    if (!exists_quietly(work / "ready.json")) return;
    std::string message;
    if (apply_ready_update(message)) {
        // Control comes back from this call only when the process could not be replaced, so what
        // follows is the failure path.
        restart_program();
        message = "couldn't start the new version";
    }
    std::fprintf(stderr, "Updates: not applied: %s\n", message.c_str());
}

bool apply_ready_update(std::string& message) {
    const fs::path work = work_folder();
    const fs::path install = install_folder();
    auto list = read_ready_list(work / "ready.json");
    if (!list) {
        remove_quietly(work / "ready.json");
        message = "the downloaded update's list was unreadable";
        return false;
    }
    // The staged files are just those that differed from the version that downloaded them. On top
    // of another version the set could be incomplete, so it is thrown away.
    if (list->from != running_version()) {
        remove_quietly(work / "ready.json");
        remove_all_quietly(work / "new");
        message = "the downloaded update was for " + list->from + ", not this version";
        return false;
    }
    // Copies kept from an earlier update must be gone before this one's old files move in, or the
    // two would mix.
    remove_all_quietly(work / "previous");
    json added = json::array(), replaced = json::array();
    std::vector<AppliedFile> journal;
    for (const ReadyFile& f : list->files) {
        // The list comes from disk, so its paths are checked again before they are joined to the
        // install folder.
        if (!is_safe_update_path(f.path)) continue;
        const fs::path staged = below(work / "new", f.path);
        const fs::path target = below(install, f.path);
        const fs::path aside = below(work / "previous", f.path);
        bool existed = false;
        if (exists_quietly(target)) {
            if (!move_file(target, aside)) {
                message = "couldn't move " + f.path + " aside";
                return rollback(journal, work, message);
            }
            existed = true;
        }
        if (!move_file(staged, target)) {
            // This file is not in the journal yet, so its old copy goes back here before rollback
            // handles the earlier files.
            if (existed) move_file(aside, target);
            message = "couldn't put " + f.path + " in place";
            return rollback(journal, work, message);
        }
        if (f.exec) make_executable(target);
        journal.push_back({target, aside, existed});
        (existed ? replaced : added).push_back(f.path);
    }
    // The version recorded is the old one, because info.json describes the files kept beside it.
    // Names under "added" have no copy there.
    json info = json{{"added", added}, {"replaced", replaced}, {"version", list->from}};
    write_file_atomic(work / "previous" / "info.json", info.dump(1));
    write_file_atomic(work / "result.json", json{{"done", "Updated to " + list->version}}.dump());
    remove_quietly(work / "ready.json");
    remove_all_quietly(work / "new");
    // The cached digests belong to the files just replaced; the next download builds the cache
    // anew.
    remove_quietly(work / "hashes.json");
    return true;
}

void restart_program() {
    mark_clean_exit();
    // No transfer may be left running into the new program.
    stop(3.0);
    // Replacing the process discards whatever still sits in output buffers.
    std::fflush(nullptr);
    std::cout.flush();
    std::cerr.flush();
    const fs::path exe = install_folder() / executable_name();
    std::vector<std::string> args = saved_arguments();
    // The first argument is by convention the program's own name, so the list must not be empty.
    if (args.empty()) args.push_back(exe.string());
    int error_code = platform::replace_process(exe, args);
    std::fprintf(stderr, "Could not restart: error %lu\n", static_cast<unsigned long>(error_code));
}

} // namespace updater
