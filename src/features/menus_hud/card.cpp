/*
 * Draws pieces of a menu page, which are given in page units and placed by one shared page record
 * of origin, scale and alpha. The picture and text helpers both map through that record, so it has
 * to be filled in before anything is drawn. The detail card builds on them: tiles first, then
 * title, subtitle and wrapped body, then the value rows upwards from the bottom edge. The list
 * cursor is passed into each drawing step and the returned one goes to the next. Sprites and text
 * need different drawing modes, so the code switches between them.
 */
#include <cmath>
#include <cstring>

#include "front_end/front_end.h"
#include "local.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace fe = morva::front_end;

namespace {
MenuPage g_page;
std::vector<DetailLine> g_detail_lines;

// The length limit handed to game_string when a label is read from game memory.
constexpr std::size_t label_most = 60;
// Three tiles each way cover x 20 to 152 and y 72 to 210; the text columns below lie inside that.
constexpr float card_left = 20, card_top = 72, tile_w = 44, tile_h = 46;
// Values with a mark end at 135, which leaves 135.5 to 143.5 for the picture before the normal
// right edge at 144.
constexpr float text_left = 28, text_right = 144, money_right = 135;

// Screen pixels for one unit of a 320 by 240 picture: a 640 pixel wide screen gives 2.
float design_x(uint8_t* rdram) { return static_cast<float>(fe::screen_width(rdram)) / 320.0f; }
float design_y(uint8_t* rdram) { return static_cast<float>(fe::screen_height(rdram)) / 240.0f; }

// White with the page's alpha in the low byte, so pictures fade together with the page.
uint32_t sprite_mode(uint8_t* rdram, uint32_t cursor) { return fe::emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | g_page.alpha); }

// Compares the whole label, so a row built with other wording gets no coin or XP mark.
bool money_label(const std::string& label) { return label == "Gold cost" || label == "XP cost" || label == "XP to spend"; }
}  // namespace

MenuPage& menu_page() { return g_page; }
std::vector<DetailLine>& menu_detail_lines() { return g_detail_lines; }

uint32_t draw_page_picture(uint8_t* rdram, uint32_t cursor, const char* name, float x1, float y1, float x2, float y2) {
    const fe::UiArtTable& art = fe::ui_art_table();
    if (!art.find || !art.size || !art.draw) return cursor;
    const int index = art.find(name);
    float w = 0, h = 0;
    if (index < 0 || !art.size(index, &w, &h) || w <= 0 || h <= 0) return cursor;
    // Both corners are rounded before the size is taken, so neighbouring tiles share an edge
    // without a gap. With origin 0 and scale 1.1, the edge at 64 is 70.4 and becomes 70 for the
    // tile on either side.
    const float left = std::round(g_page.origin_x + g_page.scale_x * x1), top = std::round(g_page.origin_y + g_page.scale_y * y1);
    const float right = std::round(g_page.origin_x + g_page.scale_x * x2), bottom = std::round(g_page.origin_y + g_page.scale_y * y2);
    return art.draw(rdram, cursor, index, left, top, (right - left) / w, (bottom - top) / h);
}

uint32_t draw_page_text(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const std::string& text, float x, float y,
                        float scale, int32_t rgb, bool right_align, bool centre, int alpha) {
    // The page gives pixels while draw_game_text takes 320 by 240 units, hence the division. With
    // origin 40, scale 2 and a 640 pixel screen, x 28 is pixel 96 and unit 48.
    const float gx = (g_page.origin_x + g_page.scale_x * x) / design_x(rdram);
    const float gy = (g_page.origin_y + g_page.scale_y * y) / design_y(rdram);
    return fe::draw_game_text(rdram, ctx, cursor, text, gx, gy, scale, rgb, alpha < 0 ? g_page.alpha : alpha, right_align,
                              centre);
}

// The wrap width in the units draw_page_text draws in; the origin cancels out. With scale 2 on a
// 640 pixel screen, 28 to 144 gives 116.
float page_text_width(uint8_t* rdram, float x1, float x2) {
    const float d = design_x(rdram);
    return (g_page.origin_x + g_page.scale_x * x2) / d - (g_page.origin_x + g_page.scale_x * x1) / d;
}

// Looks up all nine tiles before the first is drawn, so the panel is never left half finished. It
// ends in sprite mode, and text after it needs the image mode set again.
uint32_t draw_card_panel(uint8_t* rdram, uint32_t cursor) {
    const fe::UiArtTable& art = fe::ui_art_table();
    char names[3][3][8];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            // The column comes before the row: mc_2_0 is the right tile of the top row.
            const char name[] = {'m', 'c', '_', static_cast<char>('0' + c), '_', static_cast<char>('0' + r), '\0'};
            std::memcpy(names[r][c], name, sizeof name);
            if (!art.find || art.find(names[r][c]) < 0) return cursor;  // a card without a tile has no background
        }
    cursor = sprite_mode(rdram, cursor);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            cursor = draw_page_picture(rdram, cursor, names[r][c], card_left + tile_w * static_cast<float>(c),
                                       card_top + tile_h * static_cast<float>(r), card_left + tile_w * static_cast<float>(c + 1),
                                       card_top + tile_h * static_cast<float>(r + 1));
    return cursor;
}

uint32_t draw_detail_card(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const std::string& title,
                          const std::string& subtitle, const std::string& body, const std::vector<DetailLine>& rows) {
    cursor = draw_card_panel(rdram, cursor);
    cursor = fe::begin_game_image_mode(rdram, ctx, cursor);
    cursor = draw_page_text(rdram, ctx, cursor, title, text_left, 90, 0.85f, colour_text);
    cursor = draw_page_text(rdram, ctx, cursor, subtitle, text_left, 105, 0.5f, colour_label);
    if (!body.empty()) {
        const std::vector<std::string> lines =
            fe::wrap_game_text(rdram, ctx, body, page_text_width(rdram, text_left, text_right), 0.6f);
        float y = 122;
        for (const std::string& line : lines) {
            // Lines are 9 apart from 122, so the sixth at 167 is the last drawn and the seventh at
            // 176 stops the loop.
            if (y > 172) break;
            cursor = draw_page_text(rdram, ctx, cursor, line, text_left, y, 0.6f, colour_text);
            y += 9;
        }
    }
    // The caller's rows come first, the shared ones after them. Pointers spare copying the strings
    // and hold because neither list changes while drawing.
    std::vector<const DetailLine*> all;
    for (const DetailLine& l : rows) all.push_back(&l);
    for (const DetailLine& l : g_detail_lines) all.push_back(&l);
    const float n = static_cast<float>(all.size());
    for (std::size_t k = 0; k < all.size(); k++) {
        const DetailLine& l = *all[k];
        // Rows grow upwards from a fixed last row at 195: three rows stand at 177, 186 and 195.
        const float y = 204 - 9 * n + 9 * static_cast<float>(k);
        const bool mark = money_label(l.label) && l.value != "Maxed";
        cursor = draw_page_text(rdram, ctx, cursor, l.label, text_left, y, 0.55f, colour_label);
        cursor = draw_page_text(rdram, ctx, cursor, l.value, mark ? money_right : text_right, y, 0.55f, colour_text, true);
        if (mark) {
            // The mark needs sprite mode; the image mode is set again at once because the next row
            // starts with text.
            cursor = sprite_mode(rdram, cursor);
            cursor = draw_page_picture(rdram, cursor, l.label == "Gold cost" ? "mk_coin" : "mk_xp", 135.5f, y - 3, 143.5f, y + 5);
            cursor = fe::begin_game_image_mode(rdram, ctx, cursor);
        }
    }
    return cursor;
}

std::string game_label(uint8_t* rdram, uint32_t id, const std::string& fallback) {
    const uint32_t array = recomp::mem_u32(rdram, game::mem::main_table_copy);
    // The entry has to lie below the end of game memory: a table 40 bytes before it allows ids 0
    // to 9.
    if (!game::mem::valid_game_pointer(array) || id > (game::mem::game_end - array) / 4 - 1) return fallback;
    const std::string text = game_string(rdram, recomp::mem_u32(rdram, array + 4 * id), label_most);
    return text.empty() ? fallback : text;
}

uint32_t draw_details_on_mark(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    cursor = fe::begin_game_image_mode(rdram, ctx, cursor);
    return draw_page_text(rdram, ctx, cursor, "On", 287, 197, 0.5f, colour_on, false, true);
}

// Puts the page back to its defaults and drops the shared rows, which would otherwise show on the
// next card.
void reset_card() {
    g_page = {};
    g_detail_lines.clear();
}

}  // namespace morva::menus_hud
