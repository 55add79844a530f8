#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The steps of an atomic write, in the order they run.
enum class WriteStep { open, write, sync, close, rename, sync_folder };

// Which step of an atomic write failed, with the system's error code.
struct WriteFailure {
    WriteStep step = WriteStep::open;
    int code = 0;
};

// Whether the folder is synced after the rename, so that the rename itself survives a power
// cut. Without it the file is still whole after one (the old or the new contents); a writer
// that replaces one file many times a second may leave that to the file system.
enum class FolderSync { after_rename, none };

// What a write to `path` replaces: the end of its chain of symbolic links (a link whose target
// is missing leads to that target, which the write then makes), or `path` itself when it is no
// link. A chain that loops, or is longer than the system follows, gives `path`.
std::filesystem::path write_target(const std::filesystem::path& path);

// Replaces `target` with `data` without ever leaving a partly written file: the bytes go to
// the sibling ".tmp" of the file the target stands for (write_target: a link stays a link, and
// the file it leads to gets the bytes), which is flushed to disk and renamed over that file.
// The temporary file is made fresh each time: whatever stands at its name (a stale file, a
// link, a FIFO) is removed and the file created exclusively, so that no write goes through a
// link or waits on anything; a folder at that name is a failure.
// On failure the target is untouched, the temporary file is removed, and false is returned
// with a one-line reason in `error` and the failed step in `failure` (when given).
// A folder that cannot be synced after the rename does not undo it and is not a failure.
// `before_rename`, when given, runs once the temporary file is whole on disk and just before
// the rename: what must exist before the new file counts (records that describe it) goes
// there, so that no stop between the two leaves the file without them.
struct BeforeRename {
    void (*run)(void* arg) = nullptr;
    void* arg = nullptr;
};
// The temporary file's name: the fixed sibling "<file>.tmp" (what clean-ups of stale
// temporary files look for), or a sibling "<file>.XXXXXX.tmp" made afresh for each write, for
// writers that may replace one file from several threads at once.
enum class TempName { fixed, unique };
bool write_file_atomic(const std::filesystem::path& target, std::string_view data, std::string* error = nullptr,
                       WriteFailure* failure = nullptr, FolderSync folder_sync = FolderSync::after_rename,
                       const BeforeRename* before_rename = nullptr, TempName temp_name = TempName::fixed);

// Adds `line` at the end of the file `path` (made when missing) in one write. A last line
// without its line end (torn by a full disk or a stop in an earlier write, or cut by hand) is
// no whole record: it is cut off first, so that the new line never completes it. A write that
// fails part way (a disk that fills) takes back what it wrote, so that it loses its own line
// only. Only a regular file is appended to, and nothing is waited on. Nothing is synced: see
// sync_file_system. The write step probe runs around the open, the write and the close. On
// failure false, with the reason and the failed step as write_file_atomic gives them.
bool append_line(const std::filesystem::path& path, std::string_view line, std::string* error = nullptr,
                 WriteFailure* failure = nullptr);
// Syncs everything written to the file system that holds `path` in one call: for writers
// that add to several files at once and want them on disk together. The probe sees it as the
// sync step. Whether it succeeded; the system's reason in `error` when it did not.
bool sync_file_system(const std::filesystem::path& path, std::string* error = nullptr);

// A seam for tests that stop or break a writer at a chosen moment: called just before
// (`after` false) and just after (`after` true) each step of every atomic write. A non-zero
// answer before a step makes that step fail with that value as its error code, without
// running it. nullptr removes the probe.
using WriteStepProbe = int (*)(WriteStep step, bool after);
void set_write_step_probe(WriteStepProbe probe);

// One program per folder: an exclusive lock on `folder` (on the file `instance.lock` in it)
// held for the rest of the process and let go by the system when the process ends, however it
// ends. A holder that is ending (a restart) is waited for up to `wait`.
enum class FolderLock {
    held,         // this process holds it
    busy,         // another process holds it
    unavailable,  // no lock file can be opened there (a read-only folder): nothing is held
};
FolderLock lock_folder(const std::filesystem::path& folder, std::chrono::milliseconds wait, std::string* error = nullptr);
// Lets the lock go early, for a process that hands over to a new one of its own (a restart).
void unlock_folder();

// Reads the whole file into `text`. Only a regular file is read: a folder, a FIFO or a device
// is refused at once, never waited on, and so is a file larger than `max_bytes`. Returns the
// reason it could not be read ("Is a directory", "not a regular file", "larger than N bytes",
// the system's message), or "" when `text` holds the file. `missing`, when given, tells
// whether the reason is that nothing is at `path`.
std::string read_regular_file(const std::filesystem::path& path, std::string& text,
                              uint64_t max_bytes = UINT64_MAX, bool* missing = nullptr);

// The first opening bracket (1-based byte) of JSON text that goes deeper than `max_nesting`
// levels of arrays and objects, or 0. Brackets inside strings do not count. Text is checked
// with this before it is parsed, so that nothing deeper ever reaches code that walks a
// document recursively.
std::size_t json_too_deep_at(std::string_view text, int max_nesting);

} // namespace platform
