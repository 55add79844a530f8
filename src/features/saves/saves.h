#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/services.h"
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
//   bestiary_records.cpp  the bestiary table and its record per save
//   fair_play_map.cpp    fights stay won and chests stay empty: the map's fair-play hooks and
//                    the chart keys they keep
//   fair_play_shops.cpp  the healer rule, fair and honest prices, and the better shops'
//                    stock put in and taken out once a frame
//   better_shops_data.cpp  the better shops' stock built into the program
//   fair_play_settings.cpp  the settings page's fair-play rows: the sparkle and the summary
//   stats_check.cpp  statistics the save format cut to 5 bits, given back in the field
//   save_check.cpp   the walking-frame save check: quick saves, autosaves, the last-save
//                    copy, a deferred load and Quit to Title carried out
//   loads.cpp        loading: the variant of a save, the newest usable slot, loads chosen in
//                    a fight, the Quick Load and fight-menu entries
//   services.cpp     what the shell hands to the saves at start
//   pictures.cpp     save pictures taken from the renderer's frame buffer and written as JPEG
//                    files by one detached writer thread each
//   picture_cache.cpp the pictures kept in memory, read back from their files, drawn in place
//                    of the game's small ones, and the JPEG handed to problem reports
//   pictures_local.h the state the two picture files share (inside the area)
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

// What saves take from the shell: filled once at start, read by the game's threads and the
// overlay afterwards; tests put doubles in it.
struct SavesServices {
    host::InputServices input;        // the quick-save press
    host::SettingsServices settings;  // the backups kept, the cartridge variant
    host::RendererServices renderer;  // the frame buffer read back for save pictures
    host::UpdaterServices updater;    // the running version on the title
    host::SessionServices session;    // the calendar for backup names
};
void set_saves_services(const SavesServices& services);
const SavesServices& saves_services();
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

// A new game from the fair-play rules screen: its choice becomes the rules in play (chosen,
// nothing yet done for good), the healings counted are forgotten.
void fair_play_start_new_game(const FairPlayRules& chosen);
// Empties the healings counted since the last rest (a load, a rest, a new game).
void fair_play_clear_heal_pairs();

// The key of a chart object from a chart call's arguments (a0 object, a1 map, a2 and a3 the
// cell, the position byte and the kind from the game stack).
uint32_t chart_object_key(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint8_t position);
// The fair-play answers to the map's chart questions: 1 when answered (v0 set).
uint32_t morva_fair_container_still_empty(uint8_t* rdram, recomp_context* ctx);
uint32_t morva_fair_group_in_chart(uint8_t* rdram, recomp_context* ctx);
// First step of laying on of hands: 1 when the heal is refused (v0 the text shown instead).
uint32_t morva_fair_heal(uint8_t* rdram, recomp_context* ctx);
// The three ingredients' cost of a potion; 0 when the recipe table has no such potion.
uint32_t potion_ingredients_cost(uint8_t* rdram, recomp_context* ctx, uint32_t potion);
// Once a frame: the better shops' stock in place or the game's own put back, as the rules
// and the variant want.
void better_shops_stock(uint8_t* rdram);
// The better shops' stock: 75 shop entries of 108 bytes, packed as shop id (little-endian),
// slots 0 to 19 each an item id (little-endian) and its three bytes, then the item ids of
// slots 20 to 22. Entries the program does not hold are marked missing; a table with a
// missing entry is never applied.
inline constexpr uint32_t better_shops_count = 75, better_shops_entry_size = 108;
struct BetterShopsTable {
    const uint8_t* packed = nullptr;  // better_shops_count * better_shops_entry_size bytes
    const bool* present = nullptr;    // per entry; null: every entry present
};
BetterShopsTable better_shops_table();
// Puts a table in the place of the built-in one (tests); an empty one gives it back.
void set_better_shops_table(const BetterShopsTable& table);
bool better_shops_applied();

// The settings page's fair-play rows: the sparkle's state and action, the summary's action.
bool fair_sparkle_on();
void fair_play_sparkle_choice(uint8_t* rdram, recomp_context* ctx);
void fair_play_summary(uint8_t* rdram, recomp_context* ctx);

// Once a frame: statistics of 32 or more that came back from a save 32 lower are restored.
void check_party_stats(uint8_t* rdram, recomp_context* ctx);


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
// The same mark read and cleared without taking it: the table's upkeep keeps it over the
// title's frames that follow a load and clears it on the first frame away from the title.
bool bestiary_just_loaded();
void bestiary_clear_just_loaded();
// What a load does to the bestiary book's view (back to closed, the input untouched); set by
// the bestiary, none: nothing.
void set_bestiary_load_view_reset(void (*reset)());
// The spelling of the game data for a creature name that has another spelling (bestiary/names.cpp).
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
// What a load the edition lets the game make does to the achievements' tracking (it starts
// afresh); set by the achievements when they put their hooks in place, none: nothing.
void set_achievements_load_reset(void (*reset)());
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
// Set just before the edition has the game serialise its state for a save of its own, cleared
// just after: no picture file is written for such a save.
void set_native_save_in_progress(bool on);
// Puts the LoadGame, save-picture and fair-play hooks in their slots.
void install_save_hooks();
// Forgets the folder, the records, the rules, the table and every pending save or load, as
// at the start of a run (tests).
void reset_native_saves();

// ---- Save pictures ----

// The identity of a save picture: FNV-1a 64 over the game's 4096-byte small picture at a
// console address, in the game's byte order. Not a save's SaveId.
using SavePictureId = uint64_t;
inline constexpr uint32_t save_picture_bytes = 4096;
SavePictureId save_picture_id(uint8_t* rdram, uint32_t address);
// RGBA8 pixels, rows packed end to end; never changed once made.
struct SavePicture {
    std::vector<uint8_t> rgba;
    uint32_t width = 0, height = 0;
};
// The save-pictures folder joined with "%016llx.jpg".
std::filesystem::path save_picture_path(SavePictureId id);
// The hooks in TakeSavePicture (after the game's copy, its arguments on the stack) and at the
// entry of WriteSavePicture.
void morva_save_picture_taken(uint8_t* rdram, recomp_context* ctx);
void morva_save_picture_saved(uint8_t* rdram, recomp_context* ctx);
// The renderer's answer to a picture request: RGBA8 pixels (none: nothing to copy), kept at
// most 720 lines tall.
void take_picture_done(SavePictureId id, std::vector<uint8_t> pixels, uint32_t width, uint32_t height);
// The picture of an id from memory, else from its file; none when there is neither.
std::shared_ptr<const SavePicture> lookup_save_picture(SavePictureId id);
// For every image the game draws (its image record): a 64x32 save picture with a picture of
// its own is noted, so that textures inside it are replaced.
void save_picture_drawn(uint8_t* rdram, uint32_t image_record);
// The renderer's texture replacement: the part of a high-resolution picture that stands for a
// texture inside a drawn small picture (physical address); false when none.
bool save_picture_texture(uint32_t address, uint16_t width, uint16_t height, uint8_t format, uint8_t texel_size,
                          std::vector<uint8_t>& pixels, uint32_t& out_width, uint32_t& out_height);
// A JPEG of the current game's save picture (quality 90); false when there is none.
bool save_picture_jpeg(uint8_t* rdram, std::vector<uint8_t>& jpeg);
// Tests: waits until no picture writer runs, at most `deadline`; whether none runs.
bool save_picture_writers_idle(std::chrono::milliseconds deadline);
// Tests: forgets every picture, the missing files, the drawn list, the remembered game memory.
void reset_save_pictures();

}  // namespace morva

// The saves' own steps that a problem report from the pause menu takes too: the game's state
// serialised into the save buffer and put back, with the saves' sounds.
namespace morva::saves {
inline constexpr uint32_t quicksaved_sound = 1856, refused_sound = 1857;
// Calls a game routine at `address` with these argument words (the others 0), the caller's
// registers put back afterwards; gives v0.
uint32_t call_game(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> args);
// PlaySoundEffect at the centre, full volume, as the native saves play their sounds.
void play_sound(uint8_t* rdram, recomp_context* ctx, uint32_t sound);
// The 7168 bytes at a console address in the game's byte order, and back.
void read_save_bytes(uint8_t* rdram, uint32_t address, uint8_t* out);
void write_save_bytes(uint8_t* rdram, uint32_t address, const uint8_t* bytes);
}  // namespace morva::saves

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
// Fair play on the map: a fight begins (StartMapFight's arguments), a container is opened
// (its record in a0), the chart adds an entry (its arguments as received).
GAME_FUNC(morva_fair_fight);
GAME_FUNC(morva_fair_container);
GAME_FUNC(morva_fair_chart);
// The party rests: the healings counted are forgotten.
GAME_FUNC(morva_fair_rest);
// After the shop's price routine computed a price (item record in a0, s0 non-zero when the
// player sells, the price in v1): v1 becomes the price fair play allows.
GAME_FUNC(morva_fair_price);
}  // namespace game
