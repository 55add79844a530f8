#pragma once
// The edition's drawing over the game's picture: the frame's overlay pass and the pieces it
// draws (the field HUD, key labels, prompts, the options overlay, notices, version marks).
//   pass.cpp             draw_frame_overlay: the pieces in their order, overscan borders,
//                        the list's close and its size watch; the pieces put in their slots
//   field_hud.cpp        draw_field_hud: input modes, controls card, art-off badge, the
//                        screens' button hints and native list pages, item-picture release
//   key_labels.cpp       key labels for actions and control tokens, their drawing as key
//                        caps, the button glyph widths of the game's font
//   conversation.cpp     the conversation box's button prompts and its recorded band
//   walk_speed.cpp       the party's extra map steps around the actor update's step loop
//   portrait_states.cpp  the party members' portrait damage states, once per frame
//   treasure_sparkle.cpp unopened treasure near the camera's aim point twinkling
//   title_screens.cpp    the front end's meeting place: the kit's picture table, the title's
//                        native screens run from the options slot with the title list hidden
//   services.cpp         what the shell hands to the overlay at start
// The built-in pictures, the display-list primitives and the frame's record with its piece
// slots are the drawing kit's (draw_kit/); the combat log lines and the field HUD's state
// and pieces are the menus and HUD's (menus_hud/).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "draw_kit/draw_kit.h"
#include "front_end/front_end.h"
#include "menus_hud/menus_hud.h"
#include "host/services.h"
#include "recomp/context.h"
#include "memory/memory.h"
#include "memory/records/map_objects.h"

namespace morva {
// What the overlay takes from the shell: filled once at start; tests put doubles in it.
struct OverlayServices {
    host::InputServices input;         // the input modes, pad and pointer
    host::ControlsServices controls;   // the bindings its key labels show, mouse look
    host::SettingsServices settings;   // the graphics settings it reads and writes
    host::RendererServices renderer;   // the horizon row, the measured rate
    host::SessionServices session;     // the watchdog, the cartridge variants
};
void set_overlay_services(const OverlayServices& services);
const OverlayServices& overlay_services();
}  // namespace morva

namespace morva {
namespace front_end {
struct UiArtTable;
}

// --- The pass ---

// The hook of the game's frame loop: appends the overlay at `cursor` (the end of the game's
// drawing), closes the list and returns the cursor after the close.
uint32_t draw_frame_overlay(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// Fills the game's frame-overlay slot with the pass, the options piece with the title's
// screens, and hands the front end's kit the built-in pictures.
void install_overlay_hooks();

// The statics, the flags and the pieces as at the start of a run (tests).
void reset_overlay();

// --- The field HUD ---

// Item picture ids to the game images the native menus loaded; released after idle frames.
std::unordered_map<uint32_t, uint32_t>& item_picture_cache();

// 0 no conversation, 1 conversation text, 2 answers to choose: from the message box's chain.
int dialogue_state(uint8_t* rdram);
// The number of answers listed in the conversation box, 0 when any pointer fails the check.
uint32_t dialogue_answer_count(uint8_t* rdram, uint32_t content);
// The whole pass: the new cursor.
uint32_t draw_field_hud(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// The screens' button hints and native pages: the button mask to claim.
uint32_t draw_screen_hints(uint8_t* rdram, recomp_context* ctx, uint32_t& cursor, bool scroll_seen);
// The pass's statics, the cache and the pieces as at the start of a run (tests).
void reset_field_hud();

// --- Key labels ---

// What names a bound key or mouse button: a short text, a mouse picture or a key-cap word.
struct KeyLabel {
    std::string text;               // "Ent", "N5", "-" unbound, "?" unknown token
    const char* picture = nullptr;  // a mouse picture's name
    std::string cap;                // the word of the key-cap picture "kc_" + word
};
// Actions of the controls settings by index (move_up 0 ... fast_forward 23).
KeyLabel key_label_for_action(int action);
KeyLabel join_key_labels(const std::vector<int>& actions);
KeyLabel control_prompt_label(const char* token);
// The advance of a key-cap letter at cap height 12; -1 for a character without one.
float key_letter_advance(unsigned char c);
// A text's width at cap height 12 from the letters' advances.
float key_text_width(const std::string& text);
// The natural width of the key-cap picture "kc_" + word at cap height 12; 0 when none.
float key_cap_width(const std::string& word);
// Draws the label of `token` in a box at framebuffer (x, y) of slot_w x slot_h scaled by
// (sx, sy): the new cursor; nothing without the pass's game context or the game font.
uint32_t draw_key_label(uint8_t* rdram, uint32_t cursor, const char* token, float x, float y, float sx, float sy,
                        float slot_w, float slot_h, bool wide, bool restore);
// The frame's first step: the eleven button glyphs of the game font sized for the keys
// bound to them while a keyboard is in use, the game's own widths back otherwise.
void fit_button_glyphs(uint8_t* rdram, recomp_context* ctx);
// A sheet the game font just took: widths saved for a table at its address are taken again.
void forget_button_glyph_widths(uint8_t* rdram, uint32_t id, uint64_t sheet);
void reset_key_labels();  // the saved widths forgotten (tests)

// --- Conversation prompts ---

// Records the conversation box's band (the fixes' dialogue_band) every frame.
int conversation_call_count();
uint32_t draw_conversation_prompts(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
void reset_conversation_prompts();  // the band and the counters as at the start (tests)

// --- Walk speed ---

// The actor update's hooks around its step loop: the party's own actor walking on the map gets
// more steps (the new count); the end hook gives the game's count back.
int32_t walk_speed_begin(uint8_t* rdram, uint32_t actor, int32_t steps);
int32_t walk_speed_end(uint8_t* rdram, uint32_t actor, int32_t steps);

// --- Portrait damage states ---

// The party members' portrait states for the portrait hook, before the next HUD is drawn.
void update_portrait_states(uint8_t* rdram, recomp_context* ctx);

// --- Treasure sparkle ---

uint32_t draw_treasure_sparkle(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
inline constexpr uint32_t map_object_size = game::mem::map_object::size, sparkle_object_limit = 512;

// --- Combat log lines and the movement log: the menus and HUD's (menus_hud/menus_hud.h) ---

// The walk carry, the portrait log, the sparkle counters, the log lines' edge and the movement
// log as at the start of a run (tests).
void reset_combat_overlay();
void reset_walk_speed();
void reset_portrait_states();
void reset_treasure_sparkle();

// --- The front end's screens ---

// The title's native screens, each frame (the options piece until the in-game options pages
// join it): the controls screen; the Display, updates and achievements screens, closed again
// at once while they have no drawing; the game's title list hidden (alpha 0) while one is
// open and shown once all have closed; the fair-play rules screen.
uint32_t draw_title_screens(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// The built-in pictures as the kit looks them up and draws them (a draw uploads them first).
front_end::UiArtTable overlay_ui_art_table();

// --- The options overlay ---

// The overlay's own fields beside the in-game settings record the system menu opens (that
// record holds open, page, the last buttons, the menu, entry and window, and the fade).
struct OptionsOverlay {
    bool closing = false;
    int held_frames = 0;
    uint32_t pulse = 0;
    int selected[4] = {}, scroll[4] = {};  // per page, kept between openings
    int last_pointer_serial = 0;
};
OptionsOverlay& options_overlay();
// What the overlay calls of the pages not part of it; each empty member has its default.
struct OptionsPieces {
    // The rows of page 0 or 1; none: the front end's settings rows.
    std::vector<front_end::SettingRow> (*build_rows)(int page) = nullptr;
    // A row's value stepped by delta; none: the front end's change.
    void (*change_row)(uint8_t* rdram, const front_end::SettingRow& row, int delta) = nullptr;
    // The in-game achievements page (it fades and closes the overlay itself); none: the
    // overlay closes at once rather than keep the game's input with nothing drawn.
    uint32_t (*achievements_page)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t buttons,
                                  uint32_t newly, uint32_t repeat) = nullptr;
};
OptionsPieces& options_pieces();
// The title's screens, then the in-game options pages while the system menu has them open.
uint32_t draw_options_overlay(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// The record reset and game input given back (selections and scroll positions stay).
void close_options_overlay();
// The scroll thumb's length for `rows` rows, and the hints' top under `visible` rows (design).
float thumb_length(int rows);
float hints_top(int visible);
void reset_options_overlay();  // the record and the pieces as at the start (tests)

// --- Fast-forward mark and FPS counter ---

uint32_t draw_fast_forward_mark(uint8_t* rdram, uint32_t cursor);
uint32_t draw_fps_counter(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// "<rate rounded> FPS".
std::string fps_text(float fps);
// The game font passes the pointer check with its state words in memory.
bool font_usable(uint8_t* rdram, uint32_t font);
// One line in the game font at the top (y 9) with its half-pixel shadow, stuck to the right
// edge (ending at right_edge) or centred on the picture; the font's state kept.
uint32_t draw_font_text_line(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const std::string& text, bool right,
                             float right_edge, float scale, uint32_t shadow_colour, uint32_t text_colour);

// --- Frame checks and notices, the game-place trail ---

// What the notices' per-frame checks call; each empty member does nothing.
struct NoticeChecks {
    void (*check_achievements)(uint8_t* rdram, recomp_context* ctx) = nullptr;
    void (*bestiary_table)(uint8_t* rdram, recomp_context* ctx) = nullptr;
    void (*check_party_stats)(uint8_t* rdram, recomp_context* ctx) = nullptr;
    void (*better_shops_stock)(uint8_t* rdram) = nullptr;
};
NoticeChecks& notice_checks();
uint32_t draw_notices(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
// The achievements' notice plate at the top right: heading, title and the class's medal,
// drawn with the notice step's opacity while the game walks its map and START is let go.
namespace achievements {
struct AchievementNotice;
}
uint32_t draw_achievement_plate(uint8_t* rdram, recomp_context* ctx, uint32_t cursor,
                                const achievements::AchievementNotice& notice, int32_t opacity);
// The toast's alpha with `ns_left` of its time left.
uint32_t toast_alpha(int64_t ns_left);
// The plate's alpha `t` seconds into its five.
uint32_t plate_alpha(double t);
// The plate's left edge for the measured widths of description and title.
float plate_left(float description_width, float title_width);
// The game's place in words, the trail line, the watchdog's heartbeat, mouse look and the
// freeze test; the watchdog's message shown as a toast.
void track_game_place(uint8_t* rdram);
std::string game_place_text(uint8_t* rdram);
void reset_notices();  // the checks forgotten (tests)
// The trail's statics as at program start, the program started at `program_start_ns` (tests).
void reset_game_place_trail(int64_t program_start_ns);

// --- Version marks and the versions window ---

// The window over the title picture that lists the cartridge variants (one per process).
struct VersionsWindow {
    bool open = false, closing = false;
    bool waiting = true;        // presses ignored until C-up and A are both released
    bool c_up_was_held = true;  // C-up at the last step
    int selected = 0, alpha = 0;
    uint32_t last_buttons = 0;
    int held_steps = 0;
    uint32_t pulse = 0;
    int64_t last_step = 0;  // ns, the clock of the input steps
    int last_pointer_serial = 0;
};
VersionsWindow& versions_window();
// The glyph names of a version text ("" for a gap).
std::vector<std::string> version_glyph_names(std::string_view text);
// A version text right-aligned at design x 309, line 206 (colour: the title's RGBA word).
uint32_t draw_version_text(uint8_t* rdram, uint32_t cursor, std::string_view text, float sx, float sy, uint32_t colour);
uint32_t draw_version_number(uint8_t* rdram, uint32_t cursor, float sx, float sy, uint32_t colour);
uint32_t draw_version_line(uint8_t* rdram, uint32_t cursor, float sx, float sy, uint32_t colour);
// The title branding's call: `part` 0 draws the number, 1 the variant line.
uint32_t draw_version_marks(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int part, float sx, float sy,
                            uint32_t colour);
uint32_t draw_versions_window(uint8_t* rdram, uint32_t cursor);
// Opened on the title with `selected` highlighted (the running variant); game input blocked.
void open_versions_window(int selected, int64_t now_ns);
// The record reset and game input given back.
void close_versions_window();
// Closed when the title picture has not drawn it for more than 300 ms (the frame's pre-pass).
void close_stale_versions_window(int64_t now_ns);
const char* variant_credit_line(int variant);
void reset_versions_window();  // the record and the stored-variant table forgotten (tests)

}  // namespace morva
