#pragma once
// Achievements: the fixed catalogue, the per-frame watching and judging, the file of earned
// ids per save stem, the notices of new ones, and the lists the screens draw.
//   defs.cpp      the 72 definitions, classes, medal names, descriptions
//   tracking.cpp  check_achievements, the potion and damage hooks, the load reset
//   file.cpp      achievements-<stem>.txt: reading once, rewriting after changes
//   unlocks.cpp   unlock_achievement, the fair-play awards, the notice queue
//   lists.cpp     rows, counts, hidden rule, description wrap, current_variant
//   draw.cpp      the progress bar, a page of medals and titles, the description panel
//   services.cpp  what the shell hands to the achievements at start
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/services.h"
#include "recomp/context.h"

namespace morva {
// What the achievements take from the shell: filled once at start; tests put doubles in it.
struct AchievementsServices {
    host::SessionServices session;     // the calendar of the unlock dates
    host::SettingsServices settings;   // the cartridge variant
};
void set_achievements_services(const AchievementsServices& services);
const AchievementsServices& achievements_services();
}  // namespace morva

namespace morva::achievements {

struct AchievementDef {
    std::string id;
    std::string title;
    uint8_t kind = 0;  // 0 all flags (one new), 1 any new flag, 2 own condition
    std::vector<uint16_t> flags;
};

inline constexpr int class_count = 8;
const std::vector<AchievementDef>& achievement_defs();
int achievement_class(std::string_view id);
const char* achievement_class_label(int c);
const char* achievement_class_heading(int c);
bool achievement_class_hidden(int c);
const char* achievement_metal(uint32_t variant);
std::string achievement_medal_name(std::string_view label, uint32_t variant);
// The fixed description, else the generated one (cached), else empty.
const std::string& achievement_description(std::string_view id);

using UnlockedMap = std::map<std::string, std::string>;

struct PendingUnlock {
    std::string title;
    int achievement_class = 0;
};
struct AchievementNotice {
    std::string heading, title, label;
};

struct AchievementState {
    UnlockedMap unlocked;
    int32_t fights_won = 0;
    bool file_read = false;
    bool file_unreadable = false;  // an existing file that could not be read: never overwritten
    std::vector<PendingUnlock> pending;
    std::deque<AchievementNotice> notices;
    bool notice_showing = false;
    int64_t notice_start = 0;
    bool in_fight = false, party_hit = false, full_party = false, fled = false, ambushed = false;
    int32_t enemy_count = 0;
    uint8_t camp_state = 255;
    bool potion_brewed = false;
    bool baseline_taken = false;
    int64_t grace_end = 0;
    std::set<uint16_t> seen_flags;
    int32_t previous_party_size = -1;
    uint32_t previous_gold = 0;
    int32_t previous_level = -1;
    int64_t next_evaluation = 0;
    bool forced_done = false;
};
AchievementState& achievement_state();
// Start-up state again (tests).
void reset_achievements();

// On unless MORVA_ACHIEVEMENTS begins with "0"; read once.
bool achievements_on();

// ---- Tracking ----
void check_achievements(uint8_t* rdram, recomp_context* ctx);
void morva_ach_potion_brewed(uint8_t* rdram, recomp_context* ctx);
void morva_ach_party_hit(uint8_t* rdram, recomp_context* ctx);
bool grant_flags_set(uint8_t* rdram, recomp_context* ctx);
// A native load lets the game load a save: tracking starts afresh.
void achievements_load_reset();
bool fair_sparkle_on();
// Fills the two hook slots and the saves' load reset.
void install_achievement_hooks();

// ---- File ----
std::filesystem::path achievements_file_path();
void load_achievements();
// Whether the file now holds the state (false: nothing written, the reason logged).
bool save_achievements();
// The file's text for a stem and state.
std::string achievements_file_text(const std::string& stem, const AchievementState& s);
// Reads the lines of a file's text into the state.
void read_achievements_text(std::string_view text, AchievementState& s);

// ---- Unlocks and notices ----
void unlock_achievement(const std::string& id);
bool achievement_unlocked(const UnlockedMap& map, std::string_view id);
// Steps 10 and 11 of the per-frame step.
void hand_over_notices();
void start_notice(uint8_t game_mode);
// The overlay's drawer: ends the front notice after five seconds; the opacity (0-255) to draw
// the showing notice with, or -1 when there is none to draw.
int achievement_notice_step(bool field_mode);
inline constexpr const char* notice_heading = "Achievement unlocked";
// The plate a showing notice is drawn on (heading, title, class label, opacity 0-255): the new
// cursor. Filled by the notice plate's drawer; none: nothing is drawn, the queue still runs.
using AchievementPlate = uint32_t (*)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const AchievementNotice& notice,
                                      int32_t opacity);
void set_achievement_plate(AchievementPlate plate);
// The overlay's notice piece: runs the notice step and draws the front notice on the plate.
uint32_t draw_achievement_notice(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);

// ---- Lists ----
struct AchievementRow {
    const AchievementDef* def = nullptr;  // none for a class heading
    int32_t achievement_class = 0;
    int32_t earned = 0, shown = 0;
};
bool achievement_shown(const AchievementDef& d, const UnlockedMap& map, uint32_t variant);
void achievement_rows(std::vector<AchievementRow>& rows, const UnlockedMap& map, uint32_t variant);
uint64_t count_achievements(const UnlockedMap& map, uint32_t variant);
uint32_t current_variant();
// The description panel's text of a row ("" for none).
std::string achievement_row_text(const std::vector<AchievementRow>& rows, const UnlockedMap& map, int32_t selected);
// Wraps into at most two lines; `char_width` gives a character's width at scale 1.
std::vector<std::string> wrap_description(const std::string& text, float width, float (*char_width)(unsigned char c, void* arg),
                                          void* arg);
// The progress bar's fill width (0: no fill).
float achievement_bar_fill(float width, float fraction);

// Drawing (display-list commands at `cursor`; positions in a 320 x 240 screen; colours 0xRRGGBB).
struct ListColours {
    uint32_t heading = 0, earned = 0, unearned = 0;
};
uint32_t draw_achievement_bar(uint8_t* rdram, uint32_t cursor, float x, float y, float width, float height, float fraction,
                              uint32_t fill, uint32_t track, int32_t opacity);
// The medal pass of a page: white render state, then each achievement row's medal (earned) or
// the locked medal at 0.45 of its size.
uint32_t draw_achievement_medal_pass(uint8_t* rdram, uint32_t cursor, const std::vector<AchievementRow>& rows,
                                     const UnlockedMap& map, uint32_t metal_variant, int32_t first, int32_t count, float x,
                                     float top_y, int32_t opacity);
uint32_t draw_achievement_medals(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const std::vector<AchievementRow>& rows,
                                 const UnlockedMap& map, uint32_t metal_variant, int32_t selected, int32_t first,
                                 int32_t count, float x, float right_x, float top_y, const ListColours& colours,
                                 uint32_t selected_colour, int32_t opacity);
uint32_t draw_achievement_list(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const std::vector<AchievementRow>& rows,
                               const UnlockedMap& map, int32_t selected, float centre_x, float top_y, float width,
                               uint32_t colour, int32_t opacity);

inline constexpr const char* not_earned_text = "Not earned yet: it shows what it is once you have.";
inline constexpr const char* hidden_heading_text = "Each shows what it is once you have earned it.";

}  // namespace morva::achievements
