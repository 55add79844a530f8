// draw_bestiary_book: once per game frame while the game's pause menu shows. Closed, the label
// under the menu's list (pulsing while highlighted); open, the two-page panel over the menu:
// the sorted kinds on the left page, the selected kind's drawing, name, description and what
// the party knows of it on the right.
#include <algorithm>
#include <cmath>

#include "bestiary.h"
#include "front_end/front_end.h"
#include "gfx/gfx.h"
#include "hd_text/hd_text.h"
#include "draw_kit/draw_kit.h"

namespace morva::bestiary {

namespace {

// Colours as red, green and blue without alpha; Page::colour or the text call adds the placement's
// alpha.
constexpr uint32_t ink = 0x40386a, ink_selected = 0x4b3174, muted = 0x7b5560, faint = 0x9a7a80, frame_colour = 0x8a6070,
                   paper = 0xf8e8c8;

// What one frame's drawing needs, with the mapping from page units to screen pixels. The drawing
// methods take the command cursor and return it moved on, so a caller must carry the result into
// its next call or later commands overwrite earlier ones.
struct Page {
    uint8_t* rdram;
    recomp_context* ctx;
    BookPlacement place;
    float ratio_x, ratio_y;

    float fx(float x) const { return place.offset_x + place.scale_x * x; }
    float fy(float y) const { return place.offset_y + place.scale_y * y; }
    // Moves the colour up to make room for alpha in the low byte: 0x8a6070 with alpha 0xFF becomes
    // 0x8a6070FF.
    uint32_t colour(uint32_t rgb, uint32_t alpha) const { return rgb << 8 | (alpha & 0xFFu); }

    uint32_t picture(uint32_t c, const char* name, float x0, float y0, float x1, float y1) const {
        const int index = find_ui_art(name);
        // Missing art is left out and the cursor comes back unchanged, so the rest of the page
        // still draws.
        if (index < 0) return c;
        const UiArt& art = ui_art(index);
        // The edges are rounded first and the size is taken from the rounded edges. Two pictures
        // that share an edge therefore meet on the same pixel: at scale 1.33 and no offset, 38
        // becomes 51 for both neighbours.
        const float rx0 = std::round(fx(x0)), ry0 = std::round(fy(y0)), rx1 = std::round(fx(x1)), ry1 = std::round(fy(y1));
        return draw_ui_art(rdram, c, index, rx0, ry0, (rx1 - rx0) / static_cast<float>(art.width),
                           (ry1 - ry0) / static_cast<float>(art.height));
    }
    uint32_t text(uint32_t c, std::string_view s, float x, float y, float scale, uint32_t rgb, bool right = false,
                  bool centre = false) const {
        // The text call takes game-screen units, so the pixel position from fx and fy is divided
        // by the screen ratio again.
        return front_end::draw_game_text(rdram, ctx, c, s, fx(x) / ratio_x, fy(y) / ratio_y, scale,
                                         static_cast<int32_t>(rgb), place.alpha, right, centre);
    }
    // Sets the state that rect relies on. Callers issue it before their first rectangle and call
    // begin_images before going back to text, since the two need different states.
    static uint32_t rect_state(uint32_t c, uint8_t* rdram) {
        game::append_command(rdram, c, 0xE7000000, 0);
        game::append_command(rdram, c, 0xE200001C, 0x00504240);
        game::append_command(rdram, c, 0xFCFFFFFF, 0xFFFDF6FB);
        return c;
    }
    uint32_t rect(uint32_t c, float x0, float y0, float x1, float y1, uint32_t colour_word) const {
        // Coordinates are in quarter pixels, so 10.5 becomes 42. A negative start is held at 0
        // because the 12-bit mask would turn it into a large number: -2 would be -8 and then
        // 0xFF8.
        const auto fixed = [](float v) { return static_cast<uint32_t>(std::max(0, static_cast<int32_t>(v * 4.0f))); };
        const auto fixed_end = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 4.0f)); };
        game::append_command(rdram, c, 0xFA000000, colour_word);
        game::append_command(rdram, c, 0xF6000000 | (fixed_end(fx(x1)) & 0xFFF) << 12 | (fixed_end(fy(y1)) & 0xFFF),
                             (fixed(fx(x0)) & 0xFFF) << 12 | (fixed(fy(y0)) & 0xFFF));
        return c;
    }
    uint32_t begin_images(uint32_t c) const { return front_end::begin_game_image_mode(rdram, ctx, c); }
};

uint32_t draw_closed(const Page& p, uint32_t c, const BestiaryBookState& book, uint32_t frame_counter) {
    const int index = find_ui_art("bst_label");
    if (index < 0) return c;
    // The pulse colour is set as the sprite tint before the picture is drawn, with the page's
    // alpha in the low byte.
    c = emit_sprite_mode(p.rdram, c, label_colour(book.highlighted, frame_counter) << 8 | p.place.alpha);
    const UiArt& art = ui_art(index);
    // One art pixel takes one page unit and the right edge is fixed, so a label 60 wide starts at
    // 202.5 and a wider one grows to the left.
    return p.picture(c, "bst_label", 262.5f - art.width, 193.5f, 262.5f, 193.5f + art.height);
}

// Also draws the panel behind both pages, so it must run before draw_right_page or it would cover
// that page.
uint32_t draw_left_page(const Page& p, uint32_t c, const std::vector<BookEntry>& entries, const BestiaryBookState& book) {
    static const char* const panel[9] = {"mp_nw", "mp_n", "mp_ne", "mp_w", "mp_c", "mp_e", "mp_sw", "mp_s", "mp_se"};
    // Edges of a three by three grid. The corner pieces keep 16 by 16 units while the middle
    // column and row stretch, here from 38 to 270 and from 36 to 192.
    constexpr float X[4] = {22, 38, 270, 286}, Y[4] = {20, 36, 192, 208};
    c = emit_sprite_mode(p.rdram, c, 0xFFFFFF00u | p.place.alpha);
    for (int r = 0; r < 3; r++)
        for (int col = 0; col < 3; col++) c = p.picture(c, panel[3 * r + col], X[col], Y[r], X[col + 1], Y[r + 1]);
    c = Page::rect_state(c, p.rdram);
    // The line between the pages, at three quarters of the page's alpha: 255 gives 191.
    c = p.rect(c, 147, 54, 147.8f, 204, p.colour(frame_colour, p.place.alpha * 3u / 4u));
    c = p.begin_images(c);
    const int left = find_ui_art("bst_title_l");
    // The title comes in two halves that meet at 154. Both must exist, because a single half would
    // leave the heading cut; the right one is placed with the left one's size.
    if (left >= 0 && find_ui_art("bst_title_r") >= 0) {
        const float w = ui_art(left).width, h = ui_art(left).height;
        c = emit_sprite_mode(p.rdram, c, 0xFFFFFF00u | p.place.alpha);
        c = p.picture(c, "bst_title_l", 154 - w, 22, 154, 22 + h);
        c = p.picture(c, "bst_title_r", 154, 22, 154 + w, 22 + h);
        c = p.begin_images(c);
    }
    const int32_t n = static_cast<int32_t>(entries.size());
    c = p.text(c, book_count_text(entries.size()), 30, 51, 0.5f, muted);
    const int32_t k = book.selection - book.top_row;
    // Drawn before the names so that it lies beneath them. The test against n keeps the bar away
    // from an empty list, where the selection is 0. For k = 3 it runs from 89.6 to 98.6.
    if (k >= 0 && k < 15 && book.selection < n)
        c = p.picture(c, "mc_hl", 28, 62 + 9.4f * k - 0.6f, 142, 62 + 9.4f * k + 8.4f);
    for (int32_t i = book.top_row; i < n && i < book.top_row + 15; i++)
        c = p.text(c, entries[static_cast<std::size_t>(i)].shown_name(), 31, 63 + 9.4f * (i - book.top_row), 0.55f,
                   i == book.selection ? ink_selected : ink);
    if (n > 15) {
        c = p.picture(c, "mc_track", 143, 62, 146, 204);
        // The track is 142 units high and the thumb takes the visible share of it, 142 * 15 / n:
        // 30 kinds give 71. The floor of 8 keeps it visible in very long lists.
        const float h = std::max(8.0f, 2130.0f / static_cast<float>(n));
        // Spreads the free part of the track over the possible top rows. With 30 kinds the thumb
        // starts at 62 for top row 0 and at 133 for top row 15, where it ends exactly at 204.
        const float y = 62 + (142 - h) * static_cast<float>(book.top_row) / static_cast<float>(n - 15);
        c = p.picture(c, "mc_thumb_t", 143, y, 146, y + 1);
        c = p.picture(c, "mc_thumb_m", 143, y + 1, 146, y + h - 1);
        c = p.picture(c, "mc_thumb_b", 143, y + h - 1, 146, y + h);
    }
    if (n == 0) {
        c = p.text(c, "Nothing yet. A creature is written", 30, 70, 0.5f, faint);
        c = p.text(c, "down the first time it stands in", 30, 79, 0.5f, faint);
        c = p.text(c, "one of your fights.", 30, 88, 0.5f, faint);
    }
    return c;
}

uint32_t draw_right_page(const Page& p, uint32_t c, const BookEntry& e, uint32_t frame_counter) {
    // Reads the file on the first call only; later frames return at once.
    load_bestiary_drawings();
    bool drawn = false;
    const std::string key = drawing_key(e.description ? e.description->game_name : e.name);
    c = draw_kind_drawing(p.rdram, c, key, drawing_stage(e), frame_counter, p.place, drawn);
    // No tile was found for this kind and stage, so a framed box with a line of text fills the
    // same area.
    if (!drawn) {
        c = Page::rect_state(c, p.rdram);
        c = p.rect(c, 154, 52, 280, 92, p.colour(frame_colour, p.place.alpha));
        // Paper inset by 0.9 units over the frame-coloured rectangle, which leaves the border
        // showing.
        c = p.rect(c, 154.9f, 52.9f, 279.1f, 91.1f, p.colour(paper, p.place.alpha));
        c = p.begin_images(c);
        c = p.text(c, book_placeholder_text(), 217, 69, 0.45f, faint, false, true);
    }
    // Needed on both paths: a drawing leaves the sprite mode set, and the text below needs the
    // image mode.
    c = p.begin_images(c);
    c = p.text(c, e.shown_name(), 154, 94, 0.8f, ink);
    c = p.text(c, book_group(e), 154, 105.5f, 0.5f, muted);
    c = p.text(c, "Fights: " + std::to_string(e.kind->meetings), 280, 105.5f, 0.5f, muted, true);
    // The column's width in the units the text wrapper is given here. The offset cancels out,
    // leaving 126 * scale_x / ratio_x.
    const float page_width = (p.fx(280) - p.fx(154)) / p.ratio_x;
    const std::vector<std::string> lines = front_end::wrap_game_text(p.rdram, p.ctx, book_description(e), page_width, 0.55f);
    float y = 115;
    for (const std::string& line : lines) {
        // Room for four lines, at 115, 123, 131 and 139. A fifth would start at 147 and run into
        // the facts at 150, so longer text is cut.
        if (y > 144) break;
        c = p.text(c, line, 154, y, 0.55f, ink);
        y += 8;
    }
    const KindFacts facts = compute_kind_facts(p.rdram, p.ctx, e.kind->ids);
    float row_y = 150;
    for (const StatRow& row : book_fact_rows(e, facts)) {
        // Rows are 7.6 apart, so seven fit, the last at 195.6. That is the fullest set: two for
        // level and hit points, one for attacks, two for elements and two for attributes. The
        // footer at 200 appears only below level 3, where there are fewer.
        if (row_y > 200) break;
        c = p.text(c, row.label, 154, row_y, 0.5f, muted);
        c = p.text(c, row.value, 280, row_y, 0.5f, row.colour, true);
        row_y += 7.6f;
    }
    const std::string footer = book_footer(e);
    if (!footer.empty()) c = p.text(c, footer, 217, 200, 0.42f, faint, false, true);
    return c;
}

}  // namespace

uint32_t draw_bestiary_book(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const BookPlacement& place,
                            uint32_t frame_counter) {
    BestiaryBookState& book = bestiary_book();
    // Screen pixels per game unit, so a width of 640 gives 2. A ratio of zero is replaced by 1
    // below, since Page divides by it.
    const float ratio_x = static_cast<float>(front_end::screen_width(rdram)) / 320.0f;
    const float ratio_y = static_cast<float>(front_end::screen_height(rdram)) / 240.0f;
    const Page p{rdram, ctx, place, ratio_x > 0 ? ratio_x : 1.0f, ratio_y > 0 ? ratio_y : 1.0f};
    // While closed, the step still runs each frame, because it is what hands the input back after
    // a close.
    if (!book.open) {
        book_closed_step();
        return draw_closed(p, cursor, book, frame_counter);
    }
    const std::vector<BookEntry> entries = build_book_entries(rdram, ctx);
    const int32_t n = static_cast<int32_t>(entries.size());
    // Input comes before drawing, so the page shows this frame's selection. When the book closes,
    // the cursor is returned untouched and neither panel nor label is drawn for that frame.
    if (!book_open_step(rdram, ctx, n, place, p.ratio_x, p.ratio_y)) return cursor;
    uint32_t c = draw_left_page(p, cursor, entries, book);
    if (n == 0) return c;
    return draw_right_page(p, c, entries[static_cast<std::size_t>(std::clamp(book.selection, 0, n - 1))], frame_counter);
}

// Takes the placement from where the game's own panel was last noted, so the book follows its
// position, scale and fade.
uint32_t draw_bestiary_book(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    const PanelSighting& panel = page_sightings().book_panel;
    const BookPlacement place{panel.origin_x, panel.origin_y, panel.scale_x, panel.scale_y, panel.alpha};
    return draw_bestiary_book(rdram, ctx, cursor, place, overlay_state().frame_count);
}

}  // namespace morva::bestiary
