#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "draw_kit/draw_kit.h"
#include "host/services.h"
#include "recomp/context.h"
#include "recomp/memory.h"
#include "saves/saves.h"

// The front end: the title screen's entries and choice hook, its screens, the system menu's
// entries, the settings rows and the fair-play rules screen.
//   (the kit itself, text, pictures, panels, game calls and menu input words, is the
//   drawing kit's: draw_kit/draw_kit.h)
//   input.cpp         the menu input words from the shell's last sample, key names
//   title.cpp         "Continue", the title choice hook, the openers of the title's screens
//                     and the title controls screen's per-frame driver
//   achievements_file.cpp  the achievements file's "unlocked" lines
//   fair_play_screen.cpp   the fair-play rules screen before a new game
//   system_menu.cpp   the edition's system-menu entries and their choice hook
//   title_menu.cpp    the edition's title-menu entries, the taller title box and the pause
//                     menu's quit caption
//   display_screen.cpp  the title's Display screen
//   controls_page.cpp the controls rebinding page
//   settings_rows.cpp the settings and display rows: their tables, values, steps and apply
//                     functions, and pictures drawn left- or right-aligned
//   boxes.cpp         the image-widget hook: the title's boxes as framed panels, the field
//                     pop-ups' nine-piece frame, boxes hidden under the tabbed lists; the
//                     title sub-screen's nudge into its panel
//   front_end_local.h the fixed cells and game addresses the files share (inside the area)
//   services.cpp      what the shell hands to the front end at start

namespace morva {
// What the front end's screens take from the shell: filled once at start; tests put doubles in it.
struct FrontEndServices {
    host::InputServices input;         // pad, pointer, keyboard, key capture
    host::ControlsServices controls;   // the bindings the controls page shows and changes
    host::SettingsServices settings;   // the rows' values and their writers
    host::RendererServices renderer;   // the display settings applied
    host::UpdaterServices updater;     // the updates screen
    host::SessionServices session;     // the title's Quit
};
void set_front_end_services(const FrontEndServices& services);
const FrontEndServices& front_end_services();

// The title menu object last seen by the title box, and the pause menu's quit entry as the
// front end added it.
uint32_t title_menu();
void set_pause_quit_entry(uint32_t pause_menu, int32_t quit_entry_index);
// Writes the text into the quit entry's caption buffer ("Quit to Title", "Really Quit?").
void set_quit_entry_text(uint8_t* rdram, const char* text);
}  // namespace morva

namespace morva::front_end {

// ---- Keys ----

std::string action_key_label(int action);

// ---- Menu input words ----

// The menu input words from the shell's last sample (menu_input_from of the kit).
MenuInput read_menu_input(int32_t& previous, int32_t& hold);

// ---- The title's screens ----

inline constexpr int variant_count = 4;
const char* variant_id(int index);  // "morva", "morva-patch", "morva-plus", "vantor-edition"
using EarnedMap = std::map<std::string, std::string>;

// An achievements line "unlocked <id> <value>": the id and value, or nothing.
std::optional<std::pair<std::string, std::string>> achievement_line(std::string_view line);
// Every "unlocked" line of a file (a later id replaces its value); empty when unreadable.
EarnedMap read_achievements_file(const std::filesystem::path& path);

// The state records of the screens the title opens; their screens draw from them.
struct UpdatesScreenState {
    bool open = false, closing = false;
    bool undo_armed = false;  // the undo item was chosen once and waits for a second A
    int32_t alpha = 0, frame_count = 0, hold_count = 0, selected = 0, page = 0;
    uint32_t previous = 0xFFFFFFFFu;  // all ones after opening until A is let go
    std::string notes_source;         // the release notes last wrapped
    std::vector<std::string> notes_lines;
};
// The start-up notice banner shown over the title while the updates screen is closed.
struct UpdateBannerState {
    std::string notice_text;
    int32_t notice_frames = 0;
};
UpdateBannerState& update_banner();
// The updates screen and, while it is closed, the update banner: once a frame.
uint32_t draw_updates_screen(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
struct DisplayScreenState {
    bool open = false, closing = false;
    int32_t fade = 0, frame = 0, hold = 0, selected = 0, top = 0;
    int32_t previous = -1;
    int32_t pointer_serial = 0;  // the last pointer position acted on
};
struct ControlsPageState {
    bool open = false, closing = false, capturing = false, waiting_release = false, reset_armed = false;
    int32_t fade = 0, frame = 0, hold = 0, selected = 0, slot = 0, scroll = 0;  // scroll: the first row shown
    int32_t previous = -1;
    std::string message;
    int32_t message_timer = 0;
    int32_t pointer_serial = 0;
};
struct AchievementsScreenState {
    bool open = false, closing = false;
    int32_t fade = 0, frame = 0, hold = 0, page = 0, variant = 0, selected = 0, first = 0;
    int32_t previous = -1;
    std::array<EarnedMap, variant_count> earned;
};
// The title achievements screen (the variants, then one variant's medals), once a frame.
uint32_t draw_title_achievements(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// The achievements page of the in-game settings screen, handed the screen's input words.
uint32_t draw_achievements_page(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t held, uint32_t pressed,
                                uint32_t repeat);
UpdatesScreenState& updates_screen();
DisplayScreenState& display_screen();
ControlsPageState& controls_page();
AchievementsScreenState& achievements_screen();

// The title controls screen: its driver's state and the controls page it runs.
struct TitleControlsState {
    bool open = false;
    int32_t previous = -1, hold = 0;
    int32_t fade = 0, frame = 0;
    bool closing = false;
    bool pointer_scene = false;  // the page set a pointer scene
};
TitleControlsState& title_controls();
// What the controls page is handed each frame by its host.
struct ControlsPageHost {
    int from_title = 0;
    int32_t fade = 0;
    bool closing = false;
    int32_t frame = 0;
    uint32_t menu = 0;
};
// The controls page: true when it has closed. Until one is set the title controls screen
// closes on its first frame.
using ControlsPage = bool (*)(uint8_t* rdram, recomp_context* ctx, uint32_t& cursor, ControlsPageHost& host,
                              const MenuInput& input);
void set_controls_page(ControlsPage page);

// The controls rebinding page (from_title: its layout, 1 stand-alone, 0 inside the in-game
// settings screen; menu: a game widget faded out as the page fades in, 0 for none): true in
// the frame it has closed.
bool draw_controls_page(uint8_t* rdram, recomp_context* ctx, uint32_t& cursor, ControlsPageHost& host,
                        const MenuInput& input);
inline constexpr int controls_row_count = 28;
struct ControlsRow {
    int32_t kind;    // 0 a binding, 1 mouse look, 2 mouse sensitivity, 3 mouse tilt inverted, 4 reset
    int32_t action;  // the controls' action of a binding row; 8 in the others
};
const ControlsRow& controls_row(int index);
void set_controls_message(const std::string& text);
// Kind 1 and 3 flip their switch, kind 2 moves the sensitivity `delta` steps.
void step_mouse_setting(int kind, int delta);

// A "Continue" load is under way: every title entry waits for the save check.
bool load_pending();

void open_title_achievements();
void open_title_updates();
uint32_t open_new_game_rules(recomp_context* ctx);
uint32_t run_title_controls(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// The title's Display screen: the display rows in a panel, once a frame.
uint32_t draw_display_screen(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
inline uint32_t draw_title_settings(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    return draw_display_screen(rdram, ctx, cursor);
}
// True while any of the title's screens is open (the overlay hides the title list then).
bool title_screen_open();

// ---- Fair-play rules screen ----

inline constexpr int fair_rows = 7;
struct FairPlayScreenState {
    uint8_t open = 0, closing = 0, begin = 0;
    int32_t alpha = 0;
    uint32_t frame = 0;
    int32_t repeat = 0, selected = 0;
    int32_t previous = -1;
    std::array<int32_t, 2> title_args{};
    uint8_t reentry = 0;
    int32_t pointer_serial = 0;
};
FairPlayScreenState& fair_play_screen();
// The rules the screen edits.
FairPlayRules& pending_fair_play_rules();
// Whether a row can be changed with this cartridge variant (0 to 3).
bool fair_row_available(int row, uint32_t variant);
// The pending rules' byte of a row.
bool fair_row_on(const FairPlayRules& rules, int row);
uint32_t draw_fair_play_screen(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);

// ---- System menu entries ----

// The ids the game tells the edition's system-menu entries apart by (halfword at widget +0x5E).
enum SystemMenuId : uint16_t {
    entry_velmaran = 31249, entry_display = 31250, entry_quick_load = 31251, entry_quit_to_title = 31252,
    entry_achievements = 31254
};
// The in-game settings screen the system menu opens; the overlay pass runs and closes it.
struct InGameSettingsState {
    uint16_t open = 0;
    int32_t page = 0;
    int32_t previous = -1;
    uint32_t menu_s2 = 0, menu_s0 = 0, menu_word = 0;  // the menu it belongs to: s2, s0, s0's Left-button callback word
    int32_t fade = 0;
    int32_t achievements_scroll = 0, achievements_selected = 0;
    bool closing = false;   // fading out; closes once faded and nothing is held
    int32_t frame = 0;      // frames drawn; drives the highlight pulse
};
InGameSettingsState& ingame_settings();
// The "Quit to Title" entry: its list (0 when none) and its index there (-1 when none).
struct QuitEntry {
    uint32_t list = 0;
    int32_t index = -1;
};
QuitEntry quit_entry();
bool quit_confirmation_pending();
// The quit entry forgotten (its menu went away), or its confirmation given up.
void forget_quit_entry();
void cancel_quit_confirmation();
// Set by the confirming "Quit to Title"; the save check carries it out.
bool return_to_title_requested();
void clear_return_to_title_request();

void add_achievements_entry(uint8_t* rdram, recomp_context* ctx, uint32_t list);
void add_quit_entry(uint8_t* rdram, recomp_context* ctx, uint32_t list);
bool quick_load_entry(uint8_t* rdram, recomp_context* ctx, uint16_t id);
uint32_t quit_to_title_entry(uint8_t* rdram, recomp_context* ctx, uint16_t id);
inline uint32_t confirm_quit_entry(uint8_t* rdram, recomp_context* ctx, uint16_t id) {
    return quit_to_title_entry(rdram, ctx, id);
}

// ---- Settings rows ----

struct SettingChoices {
    float* current = nullptr;
    const float* values = nullptr;
    const char* const* labels = nullptr;
    int count = 0;
};
struct SettingRow {
    const char* label = "";
    bool* value = nullptr;
    const char* key = "";
    void (*apply)(uint8_t* rdram) = nullptr;
    bool (*read_on)(bool* value) = nullptr;
    SettingChoices* choices = nullptr;
    void (*action)(uint8_t* rdram, recomp_context* ctx) = nullptr;
    const char* on_label = "rc_on";
    const char* off_label = "rc_off";
    const char* section = "graphics";
};
// Page 1: the display rows; any other page: the settings rows.
std::vector<SettingRow> build_settings_rows(int page);
// The picture a row shows for its value; null for a button row without one.
const char* setting_row_value_label(const SettingRow& row);
// Steps a toggle or choice row (+1 right or A, -1 left), saves and applies it.
void change_setting_row(uint8_t* rdram, const SettingRow& row, int step);
// The index of the value nearest to v (ties and NaN keep the earlier one).
int nearest_choice(const float* values, int count, float v);
void apply_widescreen_row(uint8_t* rdram);
void apply_textures_row(uint8_t* rdram);
void apply_vsync_row(uint8_t* rdram);
void apply_frame_rate_row(uint8_t* rdram);
void apply_resolution_row(uint8_t* rdram);
void apply_antialiasing_row(uint8_t* rdram);
void apply_supersampling_row(uint8_t* rdram);
bool widescreen_row_on(bool* value);
// What rewrites the game font's letter widths for the textures setting (the HD text's);
// until one is set the textures row only asks for the reload.
void set_font_width_refresh(void (*refresh)(uint8_t* rdram));
// The action of the controls row: the settings screen turns to its controls page.
void open_controls_page(uint8_t* rdram, recomp_context* ctx);

// The names the overlay's pieces know them by.
inline std::vector<SettingRow> build_option_rows(int page) { return build_settings_rows(page); }
inline void change_option(uint8_t* rdram, const SettingRow& row, int step) { change_setting_row(rdram, row, step); }

// Draws built-in pictures by name at design positions.
struct ArtPainter {
    uint32_t& cursor;
    uint8_t* rdram;
    float sx, sy;
    void draw(const char* name, float x, float y, bool right_align);
};
// ---- Box panels ----

// A title box rectangle (design units), as drawn after the fixed adjustments.
struct TitleBoxRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
TitleBoxRect adjust_title_box(float x0, float y0, float x1, float y1);
// The last pop-up frame drawn, for the pop-up texts: its alpha, the overlay frame it was drawn
// in and its inner left and right x (design units).
struct PopupFrameReport {
    bool seen = false;
    int32_t alpha = 0;
    uint32_t frame = 0;
    float inner_left = 0, inner_right = 0;
};
const PopupFrameReport& popup_frame_report();
// The nine-piece frame over a field pop-up's solid box (a1 of ctx the cursor): true when
// handled, with v0 the cursor to continue from.
bool draw_popup_box(uint8_t* rdram, recomp_context* ctx, uint32_t widget);
void reset_boxes();

// ---- Help book ----

// One page of the edition's help topic; a paragraph "@KEYS@" stands for the key help text.
struct HelpPage {
    std::string title;
    std::vector<std::string> paragraphs;
};
// The seven pages, in the order the topic lists them.
const std::vector<HelpPage>& help_pages();
// One entry the edition adds to the book.
struct HelpRecord {
    std::string text;
    std::array<int32_t, 8> links{};  // entry numbers, 0xFF for none
    bool heading = false;
    int32_t back_target = -1;  // -1: none
};
// Appends a record: its entry number (229 on for the first).
int32_t add_help_record(std::vector<HelpRecord>& records, HelpRecord record);
// The paragraph naming the keys bound to each button, from the bindings and input mode now.
std::string key_help_text();
// The hook after every text item the game loads: rebuilds the help book (item 1355).
void rebuild_help_book(uint8_t* rdram, int32_t id, uint32_t item);
// The last text item loaded was the help book.
bool help_book_loaded();


// Puts the title choice hook in its slot. Whoever runs the front end's screens every frame
// installs it: a screen opened with nobody drawing it would keep the game's input blocked.
void install_front_end_hooks();
// Every record as at program start (tests).
void reset_front_end();

}  // namespace morva::front_end

namespace game {
// The hook in the title set-up before the game's first entry (s1 the title list).
GAME_FUNC(morva_title_add_continue);
// The hook at the start of the title entry handler: 1 when the edition handled the entry.
uint32_t morva_title_choose(uint8_t* rdram, recomp_context* ctx);
// The system menu's set-up (s1 the word holding the menu list, s2 its second widget) and its
// entry handler (v1 the chosen entry's id, s0 and s2 the menu): 1 or 2 when the edition
// answered the entry, 0 when the game does.
GAME_FUNC(morva_menu_add_settings);
GAME_FUNC(morva_menu_add_entries);
GAME_FUNC(morva_menu_shift_long_list);
uint32_t morva_menu_choose(uint8_t* rdram, recomp_context* ctx);
// The names the overlay and the saves know them by.
inline void morva_menu_add_own_entries(uint8_t* rdram, recomp_context* ctx) { morva_menu_add_settings(rdram, ctx); }
inline void morva_menu_add_more_entries(uint8_t* rdram, recomp_context* ctx) { morva_menu_add_entries(rdram, ctx); }
inline void morva_menu_fit_long_list(uint8_t* rdram, recomp_context* ctx) { morva_menu_shift_long_list(rdram, ctx); }
// In the title-menu builder after the game's own entries (the list in s1), and in the title
// box routine before it passes the corners on (the menu in v1, the bottom edge in a3's upper
// halfword).
GAME_FUNC(morva_title_menu_entries);
GAME_FUNC(morva_title_menu_box);
// First step of the image widget render (a0 the widget, a1 the cursor): 1 when the edition
// drew or hid the widget, v0 then the cursor to continue from.
uint32_t morva_image_widget_draw(uint8_t* rdram, recomp_context* ctx);
// In the title sub-screen's build: s3 a record of seven widget words, s4 its box widget.
GAME_FUNC(morva_title_box_layout);
}  // namespace game
