#pragma once
// The updater: release check, download with verification, applying at start with rollback,
// start-up report, undo and the unattended self-test. Files of src/updater:
//   state.cpp       status record, worker slot, versions, work folder, file and JSON helpers
//   fetch.cpp       transfers through the system's curl in a child process
//   check.cpp       release check and release notes
//   verify.cpp      key and signature checks, Base64, BLAKE2b file digests
//   download.cpp    download of an update list and its files into the work folder
//   apply.cpp       putting a ready update in place at start, rollback, restart
//   startup.cpp     start-up report and "Restart now"
//   undo.cpp        undoing the last update
//   selftest.cpp    self-test and release page
//   internal.h      operations the updater's files share
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace updater {

enum UpdateState : int32_t {
    idle = 0,
    checking = 1,
    up_to_date = 2,
    update_available = 3,
    downloading = 4,
    ready = 5,
    error = 6,
};

// The status the menus show. A plain value: a copy keeps its texts whatever happens later.
struct UpdateStatus {
    UpdateState state = idle;
    std::string running_version;
    std::string new_version;
    bool new_is_test_build = false;
    std::string release_notes;
    // Changes with every new text of release_notes (never comes back to an earlier value): a
    // copy whose serial matches holds the same notes.
    uint64_t notes_serial = 0;
    std::string release_page;
    bool can_download = false;
    std::string message;
    uint64_t bytes_done = 0;
    uint64_t bytes_total = 0;
    int32_t files_done = 0;
    int32_t files_total = 0;
    std::string undo_version;
};

// A release version in parsed form; ordered field by field.
struct Version {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    int32_t pre_kind = 1;   // 0 pre-release, 1 release, 2 patch after the release
    int32_t pre_number = 0;
    auto operator<=>(const Version&) const = default;
};

// The updates section of the settings.
struct UpdateSettings {
    bool check = true;
    bool test_builds = false;
};

// What the updater takes from the application shell. Until the shell installs its own, the
// settings are the defaults and a clean exit needs no marking.
struct ShellServices {
    std::function<UpdateSettings()> settings;
    std::function<void()> mark_clean_exit;
};
void set_shell_services(ShellServices services);

// Status and menus.
UpdateStatus get_status();
// The status into `out`, every field; the release notes copied only when `out` holds another
// serial's (a frame that asks every time copies long notes once, not once a frame).
void copy_status(UpdateStatus& out);
std::string take_notice();
void check_for_update();
void start_download();
void request_stop();
bool open_release_page();

// Start of the program. `apply_at_start` (also reached as `apply_pending_update`) is called
// first, with every argument (argv[0] first), unless one of them is "--report"; it may replace
// the process by the newly placed version. `start_up` follows once the session has begun.
void apply_at_start(const std::vector<std::string>& arguments);
inline void apply_pending_update(const std::vector<std::string>& arguments) { apply_at_start(arguments); }
void start_up();
// "Restart now" of a ready update; returns only when it failed (the state says why).
void restart_with_update();
// Undoes the last applied update and restarts; returns only when it failed.
void undo_update();
// The unattended self-test; its result is the process exit code.
int run_selftest(const std::string& mode);

// Stops a running worker (ending its transfer) and waits for it, at most `seconds`.
// Registered to run at exit once a worker has started.
void stop(double seconds = 5.0);

// Versions.
std::string running_version();
std::optional<Version> parse_version(const std::string& text);

} // namespace updater
