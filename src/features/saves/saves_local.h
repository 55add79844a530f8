#pragma once
// What the native-save files share inside the area: the game words the save and load hooks
// read, calls into game code that leave the caller's registers as they were, the per-save
// record files' reader and appender, and the state of pending saves and loads. Everything
// here runs on the game's threads, one at a time.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "recomp/context.h"
#include "recomp/memory.h"
#include "memory/bounds.h"
#include "memory/records/characters.h"
#include "memory/records/events.h"
#include "memory/records/map_objects.h"
#include "memory/records/pak_screens.h"
#include "memory/records/text.h"
#include "memory/records/widgets.h"
#include "memory/records/world.h"
#include "saves.h"

namespace morva::saves {

namespace mem = game::mem;

inline constexpr uint16_t quick_load_action = 31251, load_game_action = 160;

// The slot file's last-write time (ns), or nothing when it cannot be read.
std::optional<int64_t> slot_write_time(int slot);
// Reads a slot file of exactly 7168 bytes (a regular file); false for anything else.
bool read_slot(int slot, uint8_t* out);

// ---- The per-save record files ----

// Each complete line of the file, without its line end (LF or CR LF). A last line without
// its line end is a line torn by a stop in the middle of an append and is passed over. A file
// that cannot be read (missing, not a regular file, larger than the bound) gives no lines;
// false then, with the reason in `why` (empty when the file is missing). Every reason but a
// missing file is also logged ("Saves: could not read <file>: <reason>").
bool read_record_lines(const std::filesystem::path& path, const std::function<void(std::string_view)>& line,
                       std::string* why = nullptr);
// The record lines of a file (as read_record_lines) that begin with a key and hold at least
// one more word: `record` gets the key and all the line's words. Lines without a key or
// without a second word are passed over.
void read_keyed_records(const std::filesystem::path& path,
                        const std::function<void(SaveId key, const std::vector<std::string_view>& words)>& record,
                        std::string* why = nullptr);
// Appends one line ("%016llx " + text + "\n") to a record file; a failure is logged
// ("Saves: could not add to <file>: <reason>") and loses that line only.
void append_record(const std::filesystem::path& path, SaveId id, std::string_view text);
// The words of a line, split at white space.
std::vector<std::string_view> words_of(std::string_view line);
// A hexadecimal key: leading white space and "0x" allowed, read up to the first character
// that is no hexadecimal digit; nothing when there is no digit or the value is wider than
// `bits`.
std::optional<uint64_t> parse_hex(std::string_view word, int bits);
// The saves folder joined with a record file's name; empty while the folder is not set.
std::filesystem::path record_path(const char* name);

// ---- Pending saves and loads ----
struct NativeSaveState {
    int pending_kind = 0;  // 0 none, 1 quick save, 2 autosave
    int countdown = 0;
    bool picture_ours = false;
    double walk_timer_s = 0;
    double walked_s = 0;
    uint16_t known_map = 0;
    int16_t known_a = 0, known_b = 0;
    bool place_known = false, arrival_pending = false, place_reset = false;
    int64_t last_call_ns = 0;
    bool quit_to_title_requested = false;
    double crash_test_s = 0;
    uint32_t log_key = 0xFFFFFFFFu;
    bool deferred_load_pending = false;
    SaveId pending_load_id = 0;
    SaveIdAlternatives pending_load_alternatives;
    std::string passed_over_variant;
    bool continue_in_progress = false;
    bool native_save_in_progress = false;
};
NativeSaveState& state();
// Frees the save picture when the pending save took it.
void free_our_picture(uint8_t* rdram, recomp_context* ctx);
// The ids of the save about to be loaded; what the fair-play and bestiary loads try after the id.
const SaveIdAlternatives& pending_alternatives();
// The record of a save being loaded: the entry of its id, else of its first alternative id,
// else of its second (an alternative of 0 stands for none).
template <typename Map>
const typename Map::mapped_type* record_for_load(const Map& records, SaveId id) {
    if (const auto it = records.find(id); it != records.end()) return &it->second;
    for (const SaveId alt : {pending_alternatives().whole, pending_alternatives().sealed}) {
        if (alt == 0) continue;
        if (const auto it = records.find(alt); it != records.end()) return &it->second;
    }
    return nullptr;
}
// ---- Fair play in play ----

// The state of the fair-play hooks and steps for the run; the rules themselves are
// fair_play_rules().
struct FairPlayState {
    bool last_fight_keepable = false;
    bool last_container_chest = false;
    int still_empty_lines = 0;
    std::set<std::pair<uint16_t, uint16_t>> heal_pairs;  // (healer, patient) since the last rest
    uint32_t ingredient_prices[3] = {0, 0, 0};
    bool shops_applied = false;
    uint32_t shops_stock_address = 0;
    std::vector<uint8_t> shops_saved;  // the game's own stock, in the game's byte order
    int64_t sparkle_asked_ns = 0;      // the last unconfirmed sparkle choice; 0 none
    bool stats_checked = false;
    int64_t stats_next_ns = 0;
    int stats_lines = 0;
};
FairPlayState& fair_state();
// A rule is on when rules were chosen for the game and the rule's flag is set.
inline bool rule_on(bool FairPlayRules::*flag) {
    const FairPlayRules& r = fair_play_rules();
    return r.chosen && r.*flag;
}
// The variant the settings name (0 the game as first made, 3 the Vantor Edition).
inline uint32_t rom_patch_now() { return saves_services().settings.rom_patch ? saves_services().settings.rom_patch() : 0; }
// A line on standard output. In the program standard output is the session log, unbuffered:
// the line is in last-run.log when printf returns and stays there whatever happens next, a
// crash included, so a flush adds nothing there. Where standard output is buffered (tests,
// benchmarks) a flush after every line only made a write to the system of each; the lines
// reach the stream in order and are written out when it is flushed or the process ends.
template <typename... Values>
void print_line(const char* format, Values... values) {
    std::printf(format, values...);
}
// The better shops' stock in the game's byte order, as it lies in the game's memory once
// applied (the current table's, built on first use).
const std::vector<uint8_t>& better_shops_image();
// The better stock put in over the stock table at `stock`, the game's own kept (false, and
// nothing changed, when a shop id differs or the table lacks an entry); the game's own put
// back. What the once-a-frame step does when the choice changes state, without its log line.
bool put_in_better_stock(uint8_t* rdram, uint32_t stock);
void put_back_game_stock(uint8_t* rdram, uint32_t stock);
// Switches the fair-play hooks read once per run.
bool fair_log_on();
bool better_shops_test_on();

// Forgets the records read (records.cpp, fair_play.cpp, bestiary_records.cpp).
void reset_save_versions();
void reset_fair_play();
void reset_bestiary();

}  // namespace morva::saves
