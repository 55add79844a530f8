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

#include "recomp/context.h"
#include "recomp/memory.h"
#include "saves/saves.h"

// The front end: the native menu kit every native screen draws with, the title screen's
// entries and choice hook, and the fair-play rules screen.
//   kit_text.cpp      drawing, measuring and wrapping text with the game's bitmap font, the
//                     advances kept per font state
//   kit_draw.cpp      calling game functions with the caller's registers kept, the sprite
//                     render state, the game's image mode, pictures, panel bars and frames,
//                     menu sounds, key labels and the menu input words
//   title.cpp         "Continue", the title choice hook, the openers of the title's screens
//                     and the title controls screen's per-frame driver
//   achievements_file.cpp  the achievements file's "unlocked" lines
//   fair_play_screen.cpp   the fair-play rules screen before a new game
//   boxes.cpp         the image-widget hook: the title's boxes as framed panels, the field
//                     pop-ups' nine-piece frame, boxes hidden under the tabbed lists; the
//                     title sub-screen's nudge into its panel
//   front_end_local.h the fixed cells and game addresses the files share (inside the area)

namespace morva::front_end {

// ---- Game calls ----

// Calls a game function the way every native screen does: the whole register set kept and
// put back, a0..a3 from the first four words, a fifth and further words at sp + 0x10.. after
// sp is lowered by 64 bytes; gives v0.
uint32_t game_call(uint8_t* rdram, recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words);
// The same through the function map at a console address.
uint32_t game_call_at(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> words);

// ---- Built-in interface pictures ----

// The overlay's picture table, handed to the kit. A member left empty: no picture is found.
struct UiArtTable {
    int (*find)(const char* name) = nullptr;  // the index of a picture, or -1 (keyboard variants first)
    bool (*size)(int index, float* width, float* height) = nullptr;  // pixels; false for no picture
    // Appends the picture at game screen position (x, y) scaled by (sx, sy); the new cursor.
    uint32_t (*draw)(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy) = nullptr;
};
void set_ui_art_table(const UiArtTable& table);
const UiArtTable& ui_art_table();

// ---- Text ----

inline constexpr uint32_t game_font_word = 0x800D968C;
inline constexpr uint32_t text_sheet = 28;

// One character's advance in the game 2D space: max(1, round(w x scale + 0.3)).
int32_t char_advance(int32_t width_at_one, float scale);
uint32_t draw_game_text(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, std::string_view text, float x,
                        float y, float scale, int32_t rgb, int32_t alpha, bool right_align, bool centre);
void draw_game_text_run(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint32_t& cursor, std::string_view text,
                        float x, float y, float scale);
float measure_game_text(uint8_t* rdram, recomp_context* ctx, uint32_t font, std::string_view text, float scale);
// The UTF-8 text in the game's character set (the few marks the font lacks replaced, the
// rest dropped).
std::string to_game_charset(std::string_view utf8);
std::vector<std::string> wrap_game_text(uint8_t* rdram, recomp_context* ctx, std::string_view text, float max_width,
                                        float scale);
// The advances wrap_game_text keeps per font state are forgotten (whoever rewrites the
// font's glyph widths calls it).
void forget_text_advances();

// ---- Drawing ----

uint32_t emit_sprite_mode(uint8_t* rdram, uint32_t cursor, uint32_t rgba);
uint32_t begin_game_image_mode(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
uint32_t draw_ui_art_sized(uint8_t* rdram, uint32_t cursor, const char* name, float x, float y, float w, float h,
                           float sx, float sy);
uint32_t draw_ui_art_shrunk(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy);
uint32_t draw_panel_bar(uint8_t* rdram, uint32_t cursor, const char* left_cap, float x_left, float x_right, float y,
                        float h, float sx, float sy);
uint32_t draw_panel_frame(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, float x0, float y0, float x1, float y1,
                          int32_t alpha);
// The names the overlay's pieces know them by.
inline uint32_t draw_framed_panel(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, float left, float top, float right,
                                  float bottom, int32_t alpha) {
    return draw_panel_frame(rdram, ctx, cursor, left, top, right, bottom, alpha);
}
inline uint32_t draw_named_art_sized(uint8_t* rdram, uint32_t cursor, const char* name, float x, float y, float w, float h,
                                     float sx, float sy) {
    return draw_ui_art_sized(rdram, cursor, name, x, y, w, h, sx, sy);
}
inline uint32_t draw_plate(uint8_t* rdram, uint32_t cursor, const char* left_cap, float left, float right, float top,
                           float height, float sx, float sy) {
    return draw_panel_bar(rdram, cursor, left_cap, left, right, top, height, sx, sy);
}
inline uint32_t draw_ui_art_rounded(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy) {
    return draw_ui_art_shrunk(rdram, cursor, index, x, y, sx, sy);
}
// The game screen's size: the low 16 bits of the words at 0x800D8068 and 0x800D806C.
uint32_t screen_width(uint8_t* rdram);
uint32_t screen_height(uint8_t* rdram);

// ---- Sounds and keys ----

enum MenuSound : uint32_t { sound_move = 1851, sound_step = 1853, sound_choose = 1856, sound_close = 1857 };
void play_game_sound(uint8_t* rdram, recomp_context* ctx, uint32_t id, int32_t parameter);
std::string action_key_label(int action);

// ---- Menu input words ----

enum Buttons : uint32_t {
    btn_a = 0x8000, btn_b = 0x4000, btn_z = 0x2000, btn_start = 0x1000, btn_up = 0x0800, btn_down = 0x0400,
    btn_left = 0x0200, btn_right = 0x0100, btn_dpad = 0x0F00
};
struct MenuInput {
    uint32_t held = 0, pressed = 0, repeat = 0;
};
// Builds the frame's words from the button word and stick; `previous` and `hold` are the
// screen's own (previous all ones when it opens).
MenuInput menu_input_from(uint32_t buttons, float stick_x, float stick_y, int32_t& previous, int32_t& hold);
// The same from the shell's last sample.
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
    int32_t fade = 0, frame = 0, hold = 0, selected = 0, scroll = 0;
    int32_t previous = -1;
    std::vector<std::string> lines;
    std::string message;
};
struct DisplayScreenState {
    bool open = false, closing = false;
    int32_t fade = 0, frame = 0, hold = 0, selected = 0;
    int32_t previous = -1;
};
struct ControlsPageState {
    bool open = false, closing = false, capturing = false;
    int32_t fade = 0, frame = 0, hold = 0, selected = 0, slot = 0, scroll = 0;
    int32_t previous = -1;
};
struct AchievementsScreenState {
    bool open = false, closing = false;
    int32_t fade = 0, frame = 0, hold = 0, page = 0, variant = 0, selected = 0, first = 0;
    int32_t previous = -1;
    std::array<EarnedMap, variant_count> earned;
};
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

// A "Continue" load is under way: every title entry waits for the save check.
bool load_pending();

void open_title_achievements();
void open_title_updates();
uint32_t open_new_game_rules(recomp_context* ctx);
uint32_t run_title_controls(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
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
// First step of the image widget render (a0 the widget, a1 the cursor): 1 when the edition
// drew or hid the widget, v0 then the cursor to continue from.
uint32_t morva_image_widget_draw(uint8_t* rdram, recomp_context* ctx);
// In the title sub-screen's build: s3 a record of seven widget words, s4 its box widget.
GAME_FUNC(morva_title_box_layout);
}  // namespace game
