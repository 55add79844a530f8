/*
 * Turns the records in the work folder into the status shown at start, and restarts into a ready
 * update on request. start_up reads the last result first, then the undo record, and then either
 * reports a ready update or starts a check on the worker thread. Records that can't be parsed are
 * passed over without a message.
 */
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "internal.h"

namespace updater {

using json = nlohmann::json;

namespace {
// A record's text member, or nothing when the file is missing, unreadable or of another shape.
std::optional<std::string> record_text(const fs::path& file, const char* key) {
    if (!exists_quietly(file)) return std::nullopt;
    try {
        // An object without the key gives an empty text, not nullopt. A file that can't be read
        // arrives here as empty text, which the parser rejects.
        return text_member(parse_json(read_whole_file(file)), key);
    } catch (const json::exception&) {
    } catch (const WrongType&) {
    }
    return std::nullopt;
}
} // namespace

void start_up() {
    static std::once_flag exit_hook;
    std::call_once(exit_hook, [] { std::atexit([] { stop(); }); });

    const fs::path work = work_folder();
    // Held to the end, so the fields are written directly: set_state would lock the same mutex
    // again. The shell's settings function is called under it too and must not ask for the status.
    std::lock_guard lock(mutex());
    Shared& s = shared();
    s.status.running_version = running_version();

    const fs::path result = work / "result.json";
    if (exists_quietly(result)) {
        try {
            json doc = parse_json(read_whole_file(result));
            std::string text;
            if (doc.is_object() && doc.contains("done")) {
                s.notice = text_member(doc, "done");
                text = s.notice;
            } else {
                std::string why = text_member(doc, "error");
                s.status.state = error;
                s.status.message = "The update wasn't applied: " + why;
                text = s.status.message;
            }
            log(text);
        } catch (const json::exception&) {
        } catch (const WrongType&) {
        }
        // Removed even when it couldn't be parsed, so that a result is reported at one start only.
        remove_quietly(result);
    }

    if (auto version = record_text(work / "previous" / "info.json", "version")) s.status.undo_version = *version;

    if (s.status.running_version.empty()) {
        log("a development build: no checks");
        return;
    }
    const fs::path ready_file = work / "ready.json";
    if (exists_quietly(ready_file)) {
        if (auto version = record_text(ready_file, "version")) {
            s.status.new_version = *version;
            s.status.state = ready;
        }
    } else if (settings().check && s.status.state != error) {
        // Not reached after a failed update, so that error stays visible instead of giving way to
        // a check.
        s.status.state = checking;
        if (!start_worker(run_check)) {
            s.status.state = error;
            s.status.message = "Couldn't check: the updater couldn't start";
        }
    }
}

void restart_with_update() {
    std::string message;
    if (apply_ready_update(message)) {
        restart_program();
        // Reached only when restart_program came back, which means this process is still the old
        // one.
        message = "couldn't start the new version";
    }
    log("not applied: " + message);
    set_state(error, "The update wasn't applied: " + message);
}

} // namespace updater
