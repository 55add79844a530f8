#pragma once
#include <atomic>
#include <filesystem>
#include <string>

// The session marker (a file that exists while the game runs) and the freeze watchdog (a
// thread that notes when no game frame came for 15 seconds).
namespace morva {

// Set by the event pump when the player quits.
extern std::atomic<bool> quitting;

// Reports how the last session ended (marker or freeze notes left behind) and writes this
// session's marker. In report mode only a leftover marker is deleted.
void begin_session(const std::filesystem::path& folder, bool report_mode);
// Sets the session-ended flag and deletes the marker when one was written; returns the
// flag's previous value. Safe to call several times, from any thread.
bool end_session();
void start_freeze_watchdog();
void mark_game_frame(const std::string& state);
void note_audio_queued();
std::string take_session_notice();
std::filesystem::path hang_note_path();
std::filesystem::path hang_dump_path();

// The watchdog's timing, in milliseconds (tests shorten it).
struct WatchdogTiming {
    long long freeze_ms = 15000;   // no frame for this long is a freeze
    long long poll_ms = 1000;      // between checks
    long long resume_ms = 1000;    // a frame this recent ends a freeze
    long long audio_wait_ms = 2000;  // between the two readings of the audio count
};
void set_watchdog_timing(const WatchdogTiming& timing);
WatchdogTiming watchdog_timing();

// Tests: back to the state before begin_session.
void reset_session_for_test();

}  // namespace morva
