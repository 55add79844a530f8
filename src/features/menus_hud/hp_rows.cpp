// The hit-point bar's three statistic rows (END, STA, VIG) written between its two children,
// and the small "zZ" mark in the corner of a combat portrait frame whose combatant is tired.
#include <array>
#include <bit>
#include <cmath>

#include "front_end/front_end.h"
#include "local.h"
#include "memory/memory.h"
#include "recomp/sections.h"

namespace morva::menus_hud {

namespace fe = morva::front_end;

namespace {

// Adds text to the game's status panel in two steps and marks tired combatants with the same font.
// The begin hook notes the panel widget and four drawing values and moves one child to make room;
// the rows hook later uses them up and draws the statistics. Text goes through the game's own font
// one character at a time, by way of a small string cell and a cursor cell in game memory. The
// font is shared with the game, so its state is saved before a sheet or colour is set and restored
// when the drawing function returns.
constexpr uint32_t kHpFontState = game::mem::font::kept, kHpFontStateSize = game::mem::font::kept_size, kFontColourWord = game::mem::font::colour;
constexpr float kHpRowScale = 0.75f;

// Carries the begin hook's arguments to the row drawing. A widget of 0 means that no bar is
// waiting for its rows.
struct Remembered {
    uint32_t widget = 0;
    uint32_t values[4] = {};
} g_hp_bar;

// The font's state bytes kept and put back around the edition's use of the font: the record
// is a valid game pointer, word-aligned, so its state moves a word at a time.
struct KeptFont {
    static_assert(kHpFontState % 4 == 0 && kHpFontStateSize % 4 == 0);
    uint8_t* rdram;
    uint32_t font;
    uint32_t words[kHpFontStateSize / 4];
    KeptFont(uint8_t* r, uint32_t f) : rdram(r), font(f) {
        for (uint32_t i = 0; i < kHpFontStateSize / 4; i++) words[i] = recomp::mem_u32(rdram, font + kHpFontState + 4 * i);
    }
    // Restoring in the destructor covers every way out of the caller, so the object must be made
    // before the sheet or colour is changed.
    ~KeptFont() {
        for (uint32_t i = 0; i < kHpFontStateSize / 4; i++) recomp::mem_u32(rdram, font + kHpFontState + 4 * i) = words[i];
    }
};

// Measures one character by writing it as a zero-terminated string into the shared cell, asking
// the game for its width at scale 1, and scaling the answer afterwards.
int32_t row_advance(uint8_t* rdram, recomp_context* ctx, uint32_t font, char c, float scale) {
    recomp::mem_u8(rdram, game::mem::char_cell) = static_cast<uint8_t>(c);
    recomp::mem_u8(rdram, game::mem::char_cell + 1) = 0;
    const int32_t w = static_cast<int32_t>(fe::game_call_at(rdram, ctx, game::fn::FontTextWidth, {font, game::mem::char_cell, float_word(1.0f), 0}));
    return fe::char_advance(w, scale);
}

int32_t row_stat(uint8_t* rdram, recomp_context* ctx, uint32_t function, uint32_t stats, uint32_t index) {
    const int32_t v = static_cast<int32_t>(fe::game_call_at(rdram, ctx, function, {stats, index}));
    // Negative statistics are shown as 0.
    return v < 0 ? 0 : v;
}

}  // namespace

namespace {
// The row text drawn with advances already known for its characters.
uint32_t draw_row_characters(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t font, std::string_view text,
                             float x, float y, const std::array<int32_t, 256>& advances) {
    // Only the start is rounded; after that the pen moves by whole advances, so the text takes up
    // exactly the sum of its advances, which the right alignment of the values relies on.
    int32_t pen = recomp::round_w_s(x);
    // Going through a signed integer keeps a row above the screen's top valid as a register word:
    // -3 is passed as 0xFFFFFFFD.
    const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(std::lroundf(y)));
    // Looked up once per row: nothing the glyph drawing runs loads code.
    const GameFunction draw = recomp::get_function(static_cast<int32_t>(game::fn::FontDrawClippedText));
    for (char c : text) {
        recomp::mem_u8(rdram, game::mem::char_cell) = static_cast<uint8_t>(c);
        recomp::mem_u8(rdram, game::mem::char_cell + 1) = 0;
        // The game function takes the cursor by address, so it is stored in the cell before the
        // call and read back after it; skipping the read would let the next character overwrite
        // this one.
        recomp::mem_u32(rdram, game::mem::text_list_cursor) = cursor;
        fe::game_call(rdram, ctx, draw,
                         {font, game::mem::text_list_cursor, game::mem::char_cell, static_cast<uint32_t>(pen), row, g_hp_bar.values[0],
                          g_hp_bar.values[1], g_hp_bar.values[2], g_hp_bar.values[3], float_word(kHpRowScale),
                          float_word(kHpRowScale)});
        cursor = recomp::mem_u32(rdram, game::mem::text_list_cursor);
        // The cast to an unsigned byte keeps characters above 127 from giving a negative index
        // where char is signed.
        pen += advances[static_cast<uint8_t>(c)];
    }
    return cursor;
}
}  // namespace

uint32_t draw_hp_row_text(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t font, std::string_view text,
                          float x, float y) {
    // Widths come from the kit's kept widths of this font state: the game's width function is
    // asked once per character and state, not once per character drawn.
    std::array<int32_t, 256> advances{};
    // Only entries for characters in the text are needed, as the drawing looks up nothing else.
    // The drawing also uses the four values left by the last begin hook.
    fe::game_text_advances(rdram, ctx, font, kHpRowScale, text, advances);
    return draw_row_characters(rdram, ctx, cursor, font, text, x, y, advances);
}

uint32_t morva_hp_bar_rows(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    const uint32_t widget = g_hp_bar.widget;
    // Cleared before any early return, so one begin hook gives at most one set of rows and a stale
    // widget is not used in a later frame.
    g_hp_bar.widget = 0;
    const uint32_t font = recomp::mem_u32(rdram, game::mem::game_font_pointer);
    if (!game::mem::valid_game_pointer(widget) || !game::mem::valid_game_pointer(font)) return cursor;
    const uint32_t a = recomp::mem_u32(rdram, widget + mem::status_panel::gold);
    const uint32_t party = recomp::mem_u32(rdram, game::mem::party_record);
    const uint32_t shown = recomp::mem_u8(rdram, game::mem::shown_member);
    // The shown member is checked against the four party slots before it is used as an index just
    // below.
    if (!game::mem::valid_game_pointer(a) || !game::mem::valid_game_pointer(party) || shown >= 4) return cursor;
    const uint32_t member = recomp::mem_u32(rdram, party + mem::party::members + 4 * shown);
    if (!game::mem::valid_game_pointer(member)) return cursor;
    const uint32_t stats = recomp::mem_u32(rdram, member + mem::character::stats);
    const uint32_t alpha = recomp::mem_u8(rdram, a + mem::widget::alpha);
    if (!game::mem::valid_game_pointer(stats) || alpha == 0) return cursor;

    // Made only after the checks above, so a bar that is hidden or incomplete leaves the font
    // untouched.
    const KeptFont kept(rdram, font);
    fe::game_call_at(rdram, ctx, game::fn::FontSelectSheet, {font, fe::text_sheet});
    // The low byte is the alpha, taken from the child widget so the rows fade with it: an alpha of
    // 0x80 gives 0x82505080.
    recomp::mem_u32(rdram, font + kFontColourWord) = 0x82505000u | alpha;
    const float ax = static_cast<float>(recomp::mem_s16(rdram, a + mem::widget::x));
    const float ay = static_cast<float>(recomp::mem_s16(rdram, a + mem::widget::y));
    std::array<int32_t, 256> advances{};
    // The string joins the letters of the three labels, so they are measured once before the loop;
    // each value adds its own characters to the same table later.
    fe::game_text_advances(rdram, ctx, font, kHpRowScale, "ENDSTAVIG", advances);
    struct Row {
        const char* label;
        uint32_t stat;
    };
    constexpr Row kRows[3] = {{"END", 3}, {"STA", 5}, {"VIG", 6}};
    for (int r = 0; r < 3; r++) {
        // Rows are 7.5 apart and the last sits at the child's own y: for ay = 100 they are at 85,
        // 92.5 and 100, and the middle one is rounded to 93 when drawn.
        const float y = ay - 15.0f + 7.5f * static_cast<float>(r);
        cursor = draw_row_characters(rdram, ctx, cursor, font, kRows[r].label, ax + 32.0f, y, advances);
        // Reads as the current figure over the base one, such as "12 / 15".
        const std::string value = std::to_string(row_stat(rdram, ctx, game::fn::GetStat, stats, kRows[r].stat)) + " / " +
                                  std::to_string(row_stat(rdram, ctx, game::fn::GetBaseStat, stats, kRows[r].stat));
        fe::game_text_advances(rdram, ctx, font, kHpRowScale, value, advances);
        int32_t width = 0;
        for (char c : value) width += advances[static_cast<uint8_t>(c)];
        // The value is right-aligned to end at ax + 93, so one 30 wide starts at ax + 63. Its
        // width must be summed first, as the characters are drawn from left to right.
        cursor = draw_row_characters(rdram, ctx, cursor, font, value, ax + 93.0f - static_cast<float>(width), y, advances);
    }
    return cursor;
}

// Forgets the noted widget and values, so no rows are drawn until the begin hook runs again.
void reset_hp_rows() { g_hp_bar = {}; }

uint32_t draw_tired_mark(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, float x, float y, float width,
                         float margin, float unit) {
    const uint32_t font = recomp::mem_u32(rdram, game::mem::game_font_pointer);
    if (!game::mem::valid_game_pointer(font)) return cursor;
    cursor = fe::begin_game_image_mode(rdram, ctx, cursor);
    const KeptFont kept(rdram, font);
    fe::game_call_at(rdram, ctx, game::fn::FontSelectSheet, {font, fe::text_sheet});
    const float s = 0.5f * unit;
    // The two letters are measured apart because their widths can differ, and the sum places the
    // mark from the frame's right edge.
    const int32_t marks = row_advance(rdram, ctx, font, 'z', s) + row_advance(rdram, ctx, font, 'Z', s);
    // Two margins are kept free at the right: with x 100, width 40, marks 10 and margin 1, the
    // mark starts at 128.
    const float mx = x + width - static_cast<float>(marks) - 2.0f * margin, my = y + 1.2f * unit;
    // The dark, partly see-through copy is drawn first and 0.7 down and to the right, so the
    // opaque light copy lies over it and leaves it showing as a shadow.
    recomp::mem_u32(rdram, font + kFontColourWord) = 0x101830C8u;
    fe::draw_game_text_run(rdram, ctx, font, cursor, "zZ", mx + 0.7f, my + 0.7f, s);
    recomp::mem_u32(rdram, font + kFontColourWord) = 0x9CCBFFFFu;
    fe::draw_game_text_run(rdram, ctx, font, cursor, "zZ", mx, my, s);
    return cursor;
}

}  // namespace morva::menus_hud

namespace game {

GAME_FUNC(morva_hp_bar_begin) {
    using namespace morva::menus_hud;
    const uint32_t widget = recomp::gpr32(ctx, reg::a0);
    const uint32_t sp = recomp::gpr32(ctx, reg::sp);
    // Noted before the pointer checks; the row drawing checks the widget again for itself.
    g_hp_bar.widget = widget;
    g_hp_bar.values[0] = recomp::gpr32(ctx, reg::a2) & 0xFFFFu;
    g_hp_bar.values[1] = recomp::gpr32(ctx, reg::a3) & 0xFFFFu;
    // The fifth and sixth arguments lie on the stack at 0x10 and 0x14 under the MIPS calling
    // convention. All four are cut to their low 16 bits, dropping whatever the upper halves hold.
    g_hp_bar.values[2] = recomp::mem_u32(rdram, sp + 0x10) & 0xFFFFu;
    g_hp_bar.values[3] = recomp::mem_u32(rdram, sp + 0x14) & 0xFFFFu;
    if (!game::mem::valid_game_pointer(widget)) return;
    const uint32_t a = recomp::mem_u32(rdram, widget + mem::status_panel::gold),
                   b = recomp::mem_u32(rdram, widget + mem::status_panel::bar);
    if (!game::mem::valid_game_pointer(a) || !game::mem::valid_game_pointer(b)) return;
    const int16_t ay = recomp::mem_s16(rdram, a + mem::widget::y);
    // Puts the bar 45 above the other child with a clip band 10 high, both moved together so the
    // bar is not cut off at its new place: for ay = 200, y and the clip top are 155 and the clip
    // bottom is 165.
    recomp::mem_s16(rdram, b + mem::widget::y) = static_cast<int16_t>(ay - 45);
    recomp::mem_s16(rdram, b + mem::widget::clip_top) = static_cast<int16_t>(ay - 45);
    recomp::mem_s16(rdram, b + mem::widget::clip_bottom) = static_cast<int16_t>(ay - 35);
}

GAME_FUNC(morva_hp_bar_rows) {
    // The cursor comes in the second argument register and goes back in the return register, so
    // the game goes on writing after the rows.
    const uint32_t cursor = recomp::gpr32(ctx, reg::a1);
    recomp::set_gpr32(ctx, reg::v0, morva::menus_hud::morva_hp_bar_rows(rdram, ctx, cursor));
}

}  // namespace game

namespace morva::menus_hud {

// The combat frames work in design units with the frame's own units; the mark in game screen
// pixels, one frame unit across as its margin and one unit down as its size.
uint32_t draw_tired_marker(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int x, int y, int w, int /*h*/,
                           int screen_w, int screen_h, float ux, float uy) {
    // The design space is 320 by 240 and the axes scale apart: on a 640 by 480 screen both factors
    // are 2, so x = 50 becomes 100.
    const float sx = static_cast<float>(screen_w) / 320.0f, sy = static_cast<float>(screen_h) / 240.0f;
    return draw_tired_mark(rdram, ctx, cursor, static_cast<float>(x) * sx, static_cast<float>(y) * sy,
                           static_cast<float>(w) * sx, ux * sx, uy * sy);
}

}  // namespace morva::menus_hud
