/*
 * Tracks whether a session closed properly and whether the game froze while it ran. A marker file
 * is written when the session begins and removed when it ends, so a marker found at the next start
 * means the last run was cut off. A detached watchdog thread compares the time of the last game
 * frame with the clock and writes freezes to a note file, which the next start puts into a problem
 * report. begin_session must run before the watchdog starts, because it sets the folder the notes
 * go to.
 */
#include "session.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/threads.h"
#include "problem_report.h"
#include "session_log.h"

namespace morva {
namespace fs = std::filesystem;

// Stops the watchdog at the start of its next round, so that a slow shutdown without frames is not
// noted as a freeze.
std::atomic<bool> quitting{false};

namespace {
using steady = std::chrono::steady_clock;
// Set while the program's globals are initialised; the session time in a freeze note counts from
// here.
const steady::time_point g_process_start = steady::now();

std::mutex g_mutex;  // state text and pending notice
fs::path g_folder;
fs::path g_marker;
std::atomic<bool> g_session_ended{false};
// Steady-clock milliseconds of the last game frame; 0 means that no frame has come yet.
std::atomic<long long> g_last_frame_ms{0};
std::string g_state = "starting";
std::string g_notice;
std::atomic<unsigned long long> g_audio_count{0};
std::mutex g_timing_mutex;
WatchdogTiming g_timing;

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady::now().time_since_epoch()).count();
}

void sleep_ms(long long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Appending keeps several freezes of one session, and the lines that end them, in the same file.
// Failures are passed over silently, as the text has already gone to stderr.
void append(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::app | std::ios::binary);
    if (f) f << text;
}

void handle_freeze(long long since_ms, const WatchdogTiming& t) {
    const long long frozen_s = since_ms / 1000;
    std::string state;
    {
        // The lock covers only the copy. Holding it through the wait and the file write would
        // block the game's thread in mark_game_frame.
        std::lock_guard lock(g_mutex);
        state = g_state;
    }
    // Two readings of the count, audio_wait_ms apart, tell a full stop from a stopped picture:
    // equal counts mean that no sound was queued in between.
    const auto audio_before = g_audio_count.load();
    sleep_ms(t.audio_wait_ms);
    const auto audio_after = g_audio_count.load();
    const long session_s = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(steady::now() - g_process_start).count());
    char session[64];
    // Hours, minutes and seconds: 3725 s is written as 1:02:05.
    std::snprintf(session, sizeof session, "%ld:%02ld:%02ld", session_s / 3600, (session_s / 60) % 60, session_s % 60);
    std::string note = "FREEZE at " + local_time_text() + " (" + session + " into the session): no game frame for " +
                       std::to_string(frozen_s) + " s\n";
    note += "Last state: " + state + "\n";
    note += audio_before == audio_after ? "Sound: stopped too (the whole game stopped)\n"
                                        : "Sound: still running (the game goes on; the picture stopped)\n";
    // No minidump of every thread exists on this platform.
    note += "Minidump: could not be written\n";
    std::fputs(note.c_str(), stderr);
    std::fflush(stderr);
    append(hang_note_path(), note);
}

// Has two states. While running it waits for a gap of at least freeze_ms and notes it once; while
// frozen it waits for a gap below resume_ms and notes the end. A long freeze therefore gives one
// note, not one per poll.
void watchdog() {
    platform::set_thread_name("Freeze Watchdog");
    bool frozen = false;
    long long freeze_start = 0;
    for (;;) {
        // Read anew each round, so a changed timing takes effect without restarting the thread.
        const WatchdogTiming t = watchdog_timing();
        if (quitting.load() || g_session_ended.load()) return;
        sleep_ms(t.poll_ms);
        // Checked again after the sleep, because the session may have ended during it and the
        // missing frames would look like a freeze.
        if (g_session_ended.load()) return;
        const long long last = g_last_frame_ms.load();
        // Loading before the first frame is not counted, however long it takes.
        if (last == 0) continue;
        const long long since = now_ms() - last;
        if (!frozen) {
            if (since < t.freeze_ms) continue;
            handle_freeze(since, t);
            frozen = true;
            // The freeze is dated from the last frame and not from its discovery, so the length
            // reported at the end includes the freeze_ms that passed unnoticed.
            freeze_start = last;
        } else {
            if (since >= t.resume_ms) continue;
            const std::string line = "FREEZE over at " + local_time_text() + ": the game went on after " +
                                     std::to_string((now_ms() - freeze_start) / 1000) + " s\n";
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
            append(hang_note_path(), line);
            frozen = false;
        }
    }
}
}  // namespace

void set_watchdog_timing(const WatchdogTiming& timing) {
    std::lock_guard lock(g_timing_mutex);
    g_timing = timing;
}

WatchdogTiming watchdog_timing() {
    std::lock_guard lock(g_timing_mutex);
    return g_timing;
}

fs::path hang_note_path() { return g_folder / "logs" / "hang.txt"; }
fs::path hang_dump_path() { return g_folder / "logs" / "hang.dmp"; }

// Looks for traces of the previous session, reports them, clears them and only then leaves this
// session's own marker.
void begin_session(const fs::path& folder, bool report_mode) {
    g_folder = folder;
    g_marker = folder / "session-running";
    std::error_code ec;
    if (report_mode) {
        // A report run writes its own report, so it removes the marker; the next normal start
        // would otherwise report the same session again.
        fs::remove(g_marker, ec);
        return;
    }
    const bool marker = fs::exists(g_marker, ec);
    const bool hang = fs::exists(hang_note_path(), ec);
    // The two traces are independent. A marker alone is a cut-off session, a note alone is a
    // freeze the game recovered from, and both together are a freeze that ended in a forced close.
    if (marker || hang) {
        std::string reason = marker ? "The last session didn't close properly (it froze, or was closed by force)"
                                    : "The game froze for a while in the last session and went on";
        std::vector<ReportFile> extra;
        if (hang) {
            reason += marker ? "; the freeze watchdog's notes are in hang.txt" : " (hang.txt)";
            // The file's bytes are read here, before the removal below.
            extra.push_back({"hang.txt", read_file_bytes(hang_note_path())});
        }
        if (fs::exists(hang_dump_path(), ec)) extra.push_back({"hang.dmp", read_file_bytes(hang_dump_path())});
        const fs::path report = write_problem_report(reason, extra);
        std::printf("Session: %s: %s\n", reason.c_str(), report.empty() ? "no report could be written" : "report written");
        std::fflush(stdout);
        if (!report.empty()) {
            std::lock_guard lock(g_mutex);
            g_notice = marker ? "The last session didn't close properly: report saved"
                              : "A freeze last session: report saved";
        }
        // Removed after the report, so that the next start doesn't take these notes for a new
        // freeze.
        fs::remove(hang_note_path(), ec);
        fs::remove(hang_dump_path(), ec);
    }
    // Written last: created earlier, it would be found by the check above and taken for the
    // previous session's. Only its existence is tested; the time inside is for a reader.
    std::ofstream f(g_marker, std::ios::trunc);
    if (f) f << local_time_text() << "\n";
}

// May be called repeatedly, as the normal end and the exit handlers both do. Returns whether the
// session had already ended; removing a marker that is gone does no harm, and before begin_session
// there is no path to remove.
bool end_session() {
    const bool was = g_session_ended.exchange(true);
    if (!g_marker.empty()) {
        std::error_code ec;
        fs::remove(g_marker, ec);
    }
    return was;
}

// Detached, so nothing waits for the thread at exit; it leaves by itself once it sees the end of
// the session.
void start_freeze_watchdog() { std::thread(watchdog).detach(); }

// Called for each game frame. The time is stored without the lock, and the text is copied only
// when it has changed.
void mark_game_frame(const std::string& state) {
    g_last_frame_ms.exchange(now_ms());
    std::lock_guard lock(g_mutex);
    if (g_state != state) g_state = state;
}

void note_audio_queued() { g_audio_count.fetch_add(1); }

std::string take_session_notice() {
    std::lock_guard lock(g_mutex);
    std::string n = std::move(g_notice);
    // A moved-from string has no guaranteed content, so it is cleared to make sure the notice is
    // handed out only once.
    g_notice.clear();
    return n;
}

void reset_session_for_test() {
    g_folder.clear();
    g_marker.clear();
    g_session_ended = false;
    g_last_frame_ms = 0;
    quitting = false;
    std::lock_guard lock(g_mutex);
    g_state = "starting";
    g_notice.clear();
}

}  // namespace morva
