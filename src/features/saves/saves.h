#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "recomp/context.h"

// Saves and fair play.
//   paths.cpp        morva_pictures_set_path and its reader
//   pak_image.cpp    the Controller Pak image file: the console's four card accesses served
//                    from a 32 KiB file, created, reloaded when replaced on disk, rewritten
//                    after every block write; morva_pak_set_path
//   pak_backups.cpp  dated backups of the pack, kept copies, emulator pack files taken in
//   pak.h            the pack layer's shared record and steps (inside the area)
//   notices.cpp      show_toast: the one notice line over the game's picture
//   slots.cpp        the saves folder and stem, the four slot files, a save's identity,
//                    writing a slot
//   records.cpp      the per-save record files' one line reader and one appender, and the
//                    save-version records
//   fair_play.cpp    the fair-play rules of the game in play and their record per save
//   bestiary_records.cpp  the bestiary table and its record per save, creature spellings
//   save_check.cpp   the walking-frame save check: quick saves, autosaves, the last-save
//                    copy, a deferred load and Quit to Title carried out
//   loads.cpp        loading: the variant of a save, the newest usable slot, loads chosen in
//                    a fight, the Quick Load and fight-menu entries
//   services.cpp     what the shell hands to the features at start
//   saves_local.h    the state these files share (inside the area)

// The Controller Pak file (kept under the Controller Pak mutex). Set once before the game
// runs; an image already open stays open.
void morva_pak_set_path(const std::filesystem::path& path);
std::filesystem::path morva_pak_path();
// The save-pictures folder (kept under the save-pictures mutex).
void morva_pictures_set_path(const std::filesystem::path& folder);
std::filesystem::path morva_pictures_path();
// The saves folder and stem: the Controller Pak file's folder and name without extension.
void morva_saves_set_path(const std::filesystem::path& pak_path);
// "<folder>/<stem><suffix>", e.g. the suffix "-quicksave.sav".
std::filesystem::path morva_save_slot_path(const char* suffix);

namespace morva {

// What the features take from the shell above them (the features link only the game): the
// shell fills it once at start, tests put doubles in it. A member left empty has the default
// named beside it.
struct ShellServices {
    int (*save_backups)() = nullptr;   // the setting game.save_backups; none: 20, its default
    std::tm (*local_time)() = nullptr; // the local date and time for backup names; none: the system's
    bool (*take_quicksave_press)() = nullptr;  // true once after each press of the quick-save action; none: false
    uint32_t (*rom_patch)() = nullptr;          // the setting game.rom_patch (RomPatch 0 to 3); none: 0
    bool (*restored_samples)() = nullptr;       // the setting audio.restored_samples; none: true
    std::filesystem::path (*settings_folder)() = nullptr;  // where settings.json lives; none: the current folder
    // Problem report, crash message, exit code 1; must not return. none: exit code 1.
    void (*crash_stop)(const std::string& reason) = nullptr;
    bool (*quitting)() = nullptr;               // the player has quit; none: the runtime's exit flag
};
void set_shell_services(const ShellServices& services);
const ShellServices& shell_services();
// The names the pack layer had for them.
using PakServices = ShellServices;
inline void set_pak_services(const ShellServices& services) { set_shell_services(services); }
// Makes the four replacements below the console's Controller Pak page store.
void install_pak_store();
// Forgets the path, the open image and the clocks, as at the start of a run (tests).
void reset_pak_store();

// Notices: one line over the game's picture, replaced by the next. Returns the monotonic
// time (ns) at which it stops being shown.
int64_t show_toast(const char* text, uint32_t duration_ms);
// A notice from start-up, shown for the first 15 seconds.
void show_startup_notice(const std::string& text);
// What the overlay draws now: the text and the time it has left; nothing when no notice is
// showing.
struct Notice {
    std::string text;
    int64_t ns_left = 0;
};
std::optional<Notice> current_notice();

// ---- Native saves ----

// The edition's four slots beside the Controller Pak file.
enum SaveSlot : int { quick_save_slot = 0, autosave_1_slot = 1, autosave_2_slot = 2, last_save_slot = 3 };
inline constexpr uint32_t save_size = 7168;
// The edition's save buffer, beyond the game's 8 MiB.
inline constexpr uint32_t save_buffer = 0x80F84000;
using SaveId = uint64_t;
struct SaveIdAlternatives {
    SaveId whole = 0;   // all 7168 bytes
    SaveId sealed = 0;  // the checksum word raised by 8, as before the game's validity test lowered it
};
// Identity of a save (7168 bytes in the game's byte order): FNV-1a 64 of all but its
// checksum word; the alternatives, tried after it when a record of a loaded save is looked up.
SaveId save_id(const uint8_t* bytes);
SaveIdAlternatives save_id_alternatives(const uint8_t* bytes);
// The slot's file: the saves folder joined with stem + suffix ("-quicksave.sav" ...).
std::filesystem::path save_slot_path(int slot);
const char* save_slot_suffix(int slot);
std::filesystem::path saves_folder();
// True when the saves folder is set and the slot's file is a regular file of 7168 bytes.
bool save_slot_usable(int slot);
// Copies the 7168 bytes at `address` to the slot's file through a ".tmp" sibling, the save's
// records appended before the rename; false ("Saves: " reason on standard error) when the
// file could not be written, the old file then intact.
bool write_save_slot(uint8_t* rdram, uint32_t address, int slot);
// The variant ids and their names for the player.
const char* current_variant_id();
std::string variant_display_name(const std::string& variant);
bool save_log_enabled();

// Save-version records ("save-versions.txt").
std::filesystem::path save_versions_path();
void read_save_versions();
void record_save_version(SaveId id, const std::string& variant, bool only_if_absent);
// The variant recorded for `id`, or nothing.
std::optional<std::string> recorded_variant(SaveId id);

// Fair play: the rule set of the game in play and its record per save ("save-rules.txt").
struct FairPlayRules {
    bool chosen = true;
    bool healer_rule = true;
    bool fair_trade_rule = true;
    bool honest_alchemy = true;
    bool treasure_sparkle = false;
    bool fights_stay_won = true;
    bool chests_stay_empty = true;
    bool better_shops = false;
    std::set<uint32_t> groups_beaten;
    std::set<uint32_t> containers_emptied;
    bool operator==(const FairPlayRules&) const = default;
};
FairPlayRules& fair_play_rules();
std::filesystem::path fair_play_records_path();
void fair_play_read_records();
void fair_play_save_record(SaveId id);
void fair_play_load_for_save(SaveId id);
std::string fair_play_rules_word();
std::string fair_play_key_list_text(const std::set<uint32_t>& keys);
// Reads one list word into `keys`; false when a piece is no 32-bit hexadecimal number.
bool fair_play_read_key_list(std::string_view word, std::set<uint32_t>& keys);

// The bestiary: the table of creature kinds met in the game in play and its record per save
// ("save-bestiary.txt").
struct BestiaryKind {
    int32_t fought = 0;
    int32_t meetings = 0;
    int32_t aura_level = 0;
    int32_t max_hp = 0;
    std::set<uint16_t> ids;
    bool operator==(const BestiaryKind&) const = default;
};
using BestiaryTable = std::map<std::string, BestiaryKind>;
BestiaryTable& bestiary_kinds();
BestiaryKind& bestiary_kind_entry(const std::string& name);
BestiaryKind* find_bestiary_kind(const std::string& name);
std::filesystem::path bestiary_records_path();
void bestiary_read_records();
void bestiary_save_record(SaveId id);
void bestiary_load_for_save(SaveId id);
// Set by each load of a record; the title screen's emptying of the table takes it.
bool bestiary_take_just_loaded();
// The spelling of the game data for a creature name that has another spelling.
std::string fix_creature_name(const std::string& name);

// Loading.
std::string save_variant_of(uint8_t* rdram, uint32_t address);
// Finds the newest usable save of the running variant among `slots` and leaves it at
// save_buffer; false when there is none (then passed_over_variant() names the last variant
// passed over, or is empty).
bool load_latest_save(uint8_t* rdram, recomp_context* ctx, std::initializer_list<int> slots);
const std::string& passed_over_variant();
// The hooks: 1 when the game must not load now.
uint32_t morva_check_save_variant(uint8_t* rdram, recomp_context* ctx);
uint32_t morva_load_game(uint8_t* rdram, recomp_context* ctx);
void add_quick_load_entry(uint8_t* rdram, recomp_context* ctx);
void morva_fight_menu_entries(uint8_t* rdram, recomp_context* ctx);

// Saving.
void request_native_save(uint8_t* rdram, recomp_context* ctx, int kind);
void request_quit_to_title();
// The front end's mark that a Continue is in progress (cleared on every walking frame), and
// the mark that a native save is being serialised (no picture file is written for it).
void set_continue_in_progress(bool on);
bool continue_in_progress();
bool native_save_in_progress();
// Puts the LoadGame hook in its slot.
void install_save_hooks();
// Forgets the folder, the records, the rules, the table and every pending save or load, as
// at the start of a run (tests).
void reset_native_saves();

}  // namespace morva

namespace game {
GAME_FUNC(osPfsIsPlug_recomp);       // queue (ignored), address of the plugged-pattern byte -> 0
GAME_FUNC(__osPfsGetStatus_recomp);  // queue (ignored), channel -> 0 for channel 0, else 1
GAME_FUNC(__osContRamRead_recomp);   // queue, channel, block, buffer -> 0, 1 or 4
GAME_FUNC(__osContRamWrite_recomp);  // queue, channel, block, buffer, force flag -> 0, 1 or 4
// First in the walking-state routine on every walking frame: quick saves, autosaves, a
// deferred load and Quit to Title.
GAME_FUNC(morva_save_check);
// After a save in the game's own save screen succeeded (the screen record in s0).
GAME_FUNC(morva_game_saved);
}  // namespace game
