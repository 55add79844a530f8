// Drawing the achievements list pieces into the game's display list: the progress bar, one
// page of medals, titles and dates, and the description panel of the selected row.
#include "achievements.h"
#include "memory/bounds.h"
#include "draw_kit/draw_kit.h"
#include "memory/memory.h"

namespace morva::achievements {

namespace {

namespace fe = front_end;

// Turns achievement rows into display-list commands. The drawing routines take a cursor and return
// the one to continue from, so each result must be handed to the next call. Pictures are placed in
// 320 x 240 units and scaled to the real screen, and their colours are packed as 0xRRGGBBAA with
// the opacity held to 0-255. A page is drawn in two passes, medals and then texts, both stepping
// 9.6 units per row so that they line up.
uint32_t rgba(uint32_t rgb, int32_t opacity) {
    return (rgb << 8) | static_cast<uint32_t>(std::clamp(opacity, 0, 255));
}

float scale_x(uint8_t* rdram) { return static_cast<float>(fe::screen_width(rdram)) / 320.0f; }
float scale_y(uint8_t* rdram) { return static_cast<float>(fe::screen_height(rdram)) / 240.0f; }

// A built-in picture at (x, y) of the 320 x 240 screen, w x h of it.
uint32_t draw_art(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float w, float h) {
    const UiArt& art = ui_art(index);
    const float sx = scale_x(rdram), sy = scale_y(rdram);
    // The last two arguments are scale factors, not sizes: a picture 24 wide asked to fill 12
    // units on a 640-wide screen gets 12 / 24 * 2 = 1.
    return draw_ui_art(rdram, cursor, index, x * sx, y * sy, w / art.width * sx, h / art.height * sy);
}

// Carries what game_char_width needs through the void* argument, since wrap_description takes a
// plain function pointer that cannot capture anything.
struct FontArgs {
    uint8_t* rdram;
    recomp_context* ctx;
    uint32_t font;
};
// Writes the character and a terminating zero into game memory and has the game's own
// FontTextWidth measure that one-character string. The cell is overwritten on each call.
float game_char_width(unsigned char c, void* arg) {
    const FontArgs& a = *static_cast<FontArgs*>(arg);
    recomp::mem_u8(a.rdram, game::mem::char_cell) = c;
    recomp::mem_u8(a.rdram, game::mem::char_cell + 1) = 0;
    return static_cast<float>(static_cast<int32_t>(fe::game_call_at(a.rdram, a.ctx, game::fn::FontTextWidth, {a.font, game::mem::char_cell, 0x3F800000u})));
}

// Set by the first draw_achievement_medals call, so the art is uploaded once; the bar and the
// medal pass do not upload it themselves.
bool g_uploaded = false;

}  // namespace

// Draws the same picture twice: the track at full width and 7/8 of the opacity (255 becomes 223),
// then the fill over it, narrowed to the earned part. A fraction of 0 leaves just the track;
// without the art the cursor comes back unchanged.
uint32_t draw_achievement_bar(uint8_t* rdram, uint32_t cursor, float x, float y, float width, float height, float fraction,
                              uint32_t fill, uint32_t track, int32_t opacity) {
    const int bar = ui_art_index("ach_bar");
    if (bar < 0) return cursor;
    cursor = emit_sprite_mode(rdram, cursor, rgba(track, opacity * 7 / 8));
    cursor = draw_art(rdram, cursor, bar, x, y, width, height);
    if (fraction > 0) {
        cursor = emit_sprite_mode(rdram, cursor, rgba(fill, opacity));
        cursor = draw_art(rdram, cursor, bar, x, y, achievement_bar_fill(width, fraction), height);
    }
    return cursor;
}

uint32_t draw_achievement_medal_pass(uint8_t* rdram, uint32_t cursor, const std::vector<AchievementRow>& rows,
                                     const UnlockedMap& map, uint32_t metal_variant, int32_t first, int32_t count, float x,
                                     float top_y, int32_t opacity) {
    cursor = emit_sprite_mode(rdram, cursor, rgba(0xFFFFFF, opacity));
    // A negative first fails the test at i = 0, so nothing is drawn rather than the rows from 0
    // on.
    for (int32_t i = 0; i < count && first + i >= 0 && static_cast<std::size_t>(first + i) < rows.size(); i++) {
        const AchievementRow& r = rows[static_cast<std::size_t>(first + i)];
        if (!r.def) continue;
        const std::string name = achievement_unlocked(map, r.def->id)
                                     ? achievement_medal_name(achievement_class_label(r.achievement_class), metal_variant)
                                     : "ach_medal_locked";
        const int index = ui_art_index(name.c_str());
        if (index < 0) continue;
        const UiArt& art = ui_art(index);
        // The offset uses i, not the number of medals drawn, so headings and missing pictures keep
        // their slot: i = 3 lies 28.8 - 0.8 = 28 units below top_y.
        cursor = draw_art(rdram, cursor, index, x, top_y + 9.6f * static_cast<float>(i) - 0.8f, art.width * 0.45f,
                          art.height * 0.45f);
    }
    return cursor;
}

uint32_t draw_achievement_medals(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const std::vector<AchievementRow>& rows,
                                 const UnlockedMap& map, uint32_t metal_variant, int32_t selected, int32_t first,
                                 int32_t count, float x, float right_x, float top_y, const ListColours& colours,
                                 uint32_t selected_colour, int32_t opacity) {
    if (!g_uploaded) {
        g_uploaded = true;
        upload_ui_art(rdram);
    }
    // All medals come before the switch to the game's image mode, so the mode changes once per
    // page instead of on each row.
    cursor = draw_achievement_medal_pass(rdram, cursor, rows, map, metal_variant, first, count, x, top_y, opacity);
    // The same bounds as in the medal pass, so both passes cover the same rows.
    const auto in_page = [&](int32_t i) { return i < count && first + i >= 0 && static_cast<std::size_t>(first + i) < rows.size(); };
    cursor = fe::begin_game_image_mode(rdram, ctx, cursor);
    for (int32_t m = 0; in_page(m); m++) {
        const int32_t row = first + m;
        const AchievementRow& r = rows[static_cast<std::size_t>(row)];
        const float y = top_y + 9.6f * static_cast<float>(m);
        if (!r.def) {
            cursor = fe::draw_game_text(rdram, ctx, cursor, achievement_class_heading(r.achievement_class), x, y, 0.6f,
                                        static_cast<int32_t>(row == selected ? selected_colour : colours.heading), opacity,
                                        false, false);
            const std::string counts = std::to_string(r.earned) + " / " + std::to_string(r.shown);
            cursor = fe::draw_game_text(rdram, ctx, cursor, counts, right_x, y, 0.5f, static_cast<int32_t>(colours.heading),
                                        opacity, true, false);
            continue;
        }
        const bool earned = achievement_unlocked(map, r.def->id);
        const bool hide = !earned && achievement_class_hidden(r.achievement_class);
        const uint32_t colour = row == selected ? selected_colour : earned ? colours.earned : colours.unearned;
        cursor = fe::draw_game_text(rdram, ctx, cursor, hide ? "???" : r.def->title, x + 12, y, 0.6f,
                                    static_cast<int32_t>(colour), opacity, false, false);
        if (earned) {
            // The result of find is used without an end check, which relies on
            // achievement_unlocked being true just for ids present in the map.
            const std::string& date = map.find(r.def->id)->second;
            // A stored value shorter than ten characters draws no date; a longer one is cut to its
            // first ten.
            if (date.size() >= 10)
                cursor = fe::draw_game_text(rdram, ctx, cursor, date.substr(0, 10), right_x, y, 0.5f,
                                            static_cast<int32_t>(colours.unearned), opacity, true, false);
        }
    }
    return cursor;
}

uint32_t draw_achievement_list(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const std::vector<AchievementRow>& rows,
                               const UnlockedMap& map, int32_t selected, float centre_x, float top_y, float width,
                               uint32_t colour, int32_t opacity) {
    const std::string text = achievement_row_text(rows, map, selected);
    // Leaves before the font is read or any text is measured when the selected row has nothing to
    // describe.
    if (text.empty()) return cursor;
    FontArgs font{rdram, ctx, recomp::mem_u32(rdram, game::mem::game_font_pointer)};
    const auto lines = wrap_description(text, width, game_char_width, &font);
    for (std::size_t i = 0; i < lines.size(); i++)
        cursor = fe::draw_game_text(rdram, ctx, cursor, lines[i], centre_x, top_y + 8.0f * static_cast<float>(i), 0.5f,
                                    static_cast<int32_t>(colour), opacity, false, true);
    return cursor;
}

}  // namespace morva::achievements
