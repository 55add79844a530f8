#pragma once
// The drawing kit every native piece draws with, below all the screens: the built-in interface
// pictures, the display-list primitives, the game's bitmap font as the native screens use it,
// calls into game code, the menu sounds and input words, and the overlay frame's record and
// piece slots the screens above fill and read.
//   ui_art.cpp           the picture table, upload, lookups by name, used width, draw_ui_art
//   primitives.cpp       emit_textured_rect, the sprite mode, edge prologue and epilogue
//   kit_text.cpp         drawing, measuring and wrapping text with the game's bitmap font, the
//                        advances kept per font state
//   kit_draw.cpp         calling game functions with the caller's registers kept, the sprite
//                        render state, the game's image mode, pictures, panel bars and frames,
//                        menu sounds and the menu input words
//   frame_record.cpp     the overlay frame's record and piece slots, the key help word
//   services.cpp         what the shell hands to the kit at start
//   ui_art_rows.inc      the 540 pictures in upload order (name, width, height)
//   key_cap_layouts.inc  the key-cap slots of the keyboard variants
// The pictures' pixels are generated placeholder art (tools/ui_art), compiled in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/services.h"
#include "recomp/context.h"
#include "recomp/memory.h"
#include "memory/memory.h"
#include "memory/records/controller.h"

namespace morva {
// What the kit takes from the shell: the input layer, whose keyboard mode picks the keyboard
// variants of the pictures. The overlay hands its own input group on when it is given it.
struct DrawKitServices {
    host::InputServices input;
};
void set_draw_kit_services(const DrawKitServices& services);
const DrawKitServices& draw_kit_services();

// --- The overlay frame's record and its pieces ---

// The pass's statics and the flags other code sets during the game's frame.
struct OverlayState {
    recomp_context* game_context = nullptr;  // the context of the current pass
    uint32_t frame_count = 0;
    uint32_t frame_string_cursor = game::mem::frame_area;
    uint32_t display_list_peak = 0;
    bool field_hud_drawn = false;
    bool menu_root_drawn = false;
    bool popup_drawn = false;
    bool combat_overlay_on = false;
    float card_top = 0.0f;
    bool combat_menu_measured = false;
    int32_t sky_fill_row = -1;
    bool short_room_logged = false;  // the line on a frame without room was written
    bool title_list_hidden = false;  // the game's title list is at alpha 0 under a title screen
};
OverlayState& overlay_state();

// Room a piece may take: the pass calls a drawing piece only while this much is left before
// the end of the game's buffer (besides the close).
inline constexpr uint32_t overlay_piece_room = 16384;

// The pieces the pass calls, in its order; each empty member is a piece that draws nothing.
// Later features fill theirs; tests put recorders here.
using DrawPiece = uint32_t (*)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor);
using StepPiece = void (*)(uint8_t* rdram, recomp_context* ctx);
struct OverlayPieces {
    StepPiece fit_button_glyphs = nullptr;
    DrawPiece draw_fast_forward_mark = nullptr;
    DrawPiece draw_treasure_sparkle = nullptr;
    StepPiece update_portrait_states = nullptr;
    DrawPiece draw_field_hud = nullptr;
    DrawPiece draw_conversation_prompts = nullptr;
    StepPiece log_combat_moves = nullptr;
    uint32_t (*draw_combat_log_lines)(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, float card_top,
                                      bool combat_menu_measured) = nullptr;
    DrawPiece draw_combat_hud = nullptr;
    DrawPiece draw_options_overlay = nullptr;
    DrawPiece draw_fps_counter = nullptr;
    DrawPiece draw_notices = nullptr;
    // A key's label on a key cap (the key-label drawing): the new cursor.
    uint32_t (*draw_key_label)(uint8_t* rdram, uint32_t cursor, const char* control, float x, float y, float sx, float sy,
                               float slot_w, float slot_h, bool wide, bool restore) = nullptr;
    // The achievements' per-frame watching, just before the notices are drawn.
    StepPiece check_achievements = nullptr;
    // The achievement notice, drawn after the watching step.
    DrawPiece draw_achievement_notice = nullptr;
};
OverlayPieces& overlay_pieces();

// The word the key help shows for a console button: the bound key's name when `use_name`,
// else the game's escape "\xNN" of its glyph code.
std::string key_help_text(bool use_name, uint32_t code, const char* name);

// --- Built-in interface pictures ---

inline constexpr int ui_art_count = 540;

struct UiArt {
    const char* name;
    uint16_t width;
    uint16_t height;
    uint32_t reserved;
    const uint16_t* pixels;  // width x height, RGBA 5551, top row first
};
const UiArt& ui_art(int index);

struct KeyCapSlot {
    uint16_t x;
    uint16_t width;
    const char* control;
};
struct KeyCapLayout {
    const char* name;
    uint16_t cap_height;
    uint8_t slot_count;
    KeyCapSlot slots[4];
};
// The layout row of a picture, or none.
const KeyCapLayout* key_cap_layout(const char* name);

// Copies every picture into game memory once per process.
void upload_ui_art(uint8_t* rdram);
// The console address of an uploaded picture (0 before the upload).
uint32_t ui_art_address(int index);
int ui_art_index(const char* name);
// The keyboard variant ("_k") when a keyboard is the active input and one exists.
int find_ui_art(const char* name);
// The same two lookups for names given as string literals, remembered by the literal's
// address: for the overlay's per-frame pieces (the game's thread only).
int find_ui_art_literal(const char* name);
int ui_art_index_literal(const char* name);
uint32_t ui_art_ink_width(int index);
// A keyboard variant's key caps are labelled through the pieces' draw_key_label.
uint32_t draw_ui_art(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy);
// The upload as at the start of a run (tests): the next draw uploads again.
void reset_ui_art_upload();

// --- Display-list primitives ---

// 88 bytes: loads a 16-bit RGBA texture of width x height from `address` and draws it at
// framebuffer (x, y), sx and sy pixels per texel; nothing when it lies off the 0..1023 range.
uint32_t emit_textured_rect(uint8_t* rdram, uint32_t cursor, uint32_t address, uint32_t width, uint32_t height, float x,
                            float y, float sx, float sy);
// 72 bytes: the render state for translucent 2-D pictures tinted by `colour` (RGBA).
uint32_t emit_sprite_mode(uint8_t* rdram, uint32_t cursor, uint32_t colour);
// 40 bytes: extended commands on, full-height scissor, rectangles anchored to the right (or
// left) edge of the widened picture.
uint32_t edge_prologue(uint8_t* rdram, uint32_t cursor, bool right);
// 24 bytes: alignment back to none, scissor over the game's screen.
uint32_t edge_epilogue(uint8_t* rdram, uint32_t cursor);

}  // namespace morva

// The native menu kit the front end's screens and the other native pages draw with.
namespace morva::front_end {

// ---- Game calls ----

// Calls a game function the way every native screen does: the whole register set kept and
// put back, a0..a3 from the first four words, a fifth and further words (up to the sixteenth)
// at sp + 0x10.. after sp is lowered by 64 bytes; gives v0.
// The callee's registers of a game call: the caller's, sp lowered by 64 bytes.
void begin_game_call(recomp_context& callee, const recomp_context& caller);
// Inline, so that the words are placed without a loop: a text makes one call per character.
inline uint32_t game_call(uint8_t* rdram, recomp_context* ctx, GameFunction f, std::initializer_list<uint32_t> words) {
    recomp_context callee;
    begin_game_call(callee, *ctx);
    const uint32_t sp = static_cast<uint32_t>(callee.gpr[reg::sp]);
    uint32_t i = 0;
    for (uint32_t w : words) {
        if (i < 4)
            recomp::set_gpr32(&callee, reg::a0 + static_cast<int>(i), w);
        else if (i < 16)  // up to sp + 0x3C, inside the 64 bytes
            recomp::mem_u32(rdram, sp + 0x10u + 4u * (i - 4)) = w;
        i++;
    }
    for (; i < 4; i++) recomp::set_gpr32(&callee, reg::a0 + static_cast<int>(i), 0);
    f(rdram, &callee);
    return static_cast<uint32_t>(callee.gpr[reg::v0]);
}
// The same through the function map at a console address.
uint32_t game_call_at(uint8_t* rdram, recomp_context* ctx, uint32_t address, std::initializer_list<uint32_t> words);

// ---- Built-in interface pictures ----

// The overlay's picture table, handed to the kit. A member left empty: no picture is found.
struct UiArtTable {
    int (*find)(const char* name) = nullptr;  // the index of a picture, or -1 (keyboard variants first)
    bool (*size)(int index, float* width, float* height) = nullptr;  // pixels; false for no picture
    // Appends the picture at game screen position (x, y) scaled by (sx, sy); the new cursor.
    uint32_t (*draw)(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy) = nullptr;
    // Pixels up to the picture's last visible column (the key-cap boxes included); none: 0.
    uint32_t (*ink_width)(int index) = nullptr;
};
void set_ui_art_table(const UiArtTable& table);
const UiArtTable& ui_art_table();

// ---- Text ----

inline constexpr uint32_t text_sheet = 28;

// One character's advance in the game 2D space: max(1, round(w x scale + 0.3)).
int32_t char_advance(int32_t width_at_one, float scale);
uint32_t draw_game_text(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, std::string_view text, float x,
                        float y, float scale, int32_t rgb, int32_t alpha, bool right_align, bool centre);
// Left-aligned lines, the first at (x, y) and each next line_step lower, drawn as
// draw_game_text draws each: one selection of the sheet and one width asked per character for
// all of them.
uint32_t draw_game_text_lines(uint8_t* rdram, recomp_context* ctx, uint32_t cursor,
                              const std::vector<std::string>& lines, float x, float y, float line_step, float scale,
                              int32_t rgb, int32_t alpha);
void draw_game_text_run(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint32_t& cursor, std::string_view text,
                        float x, float y, float scale);
// The same run drawn with the advances at `scale` already known for its characters (from
// game_text_advances in the font's present state): no width is asked while drawing.
void draw_game_text_run(uint8_t* rdram, recomp_context* ctx, uint32_t font, uint32_t& cursor, std::string_view text,
                        float x, float y, float scale, const std::array<int32_t, 256>& advances);
float measure_game_text(uint8_t* rdram, recomp_context* ctx, uint32_t font, std::string_view text, float scale);
// The advance at `scale` of every character of `used`, into its entry of `out` (the others are
// left as they are): one look at the font's kept widths for a whole message.
void game_text_advances(uint8_t* rdram, recomp_context* ctx, uint32_t font, float scale, std::string_view used,
                        std::array<int32_t, 256>& out);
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

// ---- Sounds ----

enum MenuSound : uint32_t { sound_move = 1851, sound_step = 1853, sound_choose = 1856, sound_close = 1857 };
void play_game_sound(uint8_t* rdram, recomp_context* ctx, uint32_t id, int32_t parameter);

// ---- Menu input words ----

// Their bits are an input event's (mem::button).
namespace button = game::mem::button;
struct MenuInput {
    uint32_t held = 0, pressed = 0, repeat = 0;
};
// Builds the frame's words from the button word and stick; `previous` and `hold` are the
// screen's own (previous all ones when it opens).
MenuInput menu_input_from(uint32_t buttons, float stick_x, float stick_y, int32_t& previous, int32_t& hold);

}  // namespace morva::front_end
