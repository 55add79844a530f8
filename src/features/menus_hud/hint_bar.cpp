// The button hint bar under the menus and list screens, the hint that names what A does to
// a selected item, the attributes page over the character screen's attributes panel, and
// the hand-over of these and the menu frame to the field HUD.
#include <cmath>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "hd_text/hd_text.h"
#include "local.h"
#include "draw_kit/draw_kit.h"
#include "memory/memory.h"

namespace morva::menus_hud {

namespace fe = morva::front_end;

namespace {

// Page positions become screen positions here through a placement's origin and scale, and pictures
// are found by name in the front end's art table, whose function pointers are tested before use
// because they can be null. Drawing functions take a cursor and return the one to go on from, so
// each result must feed the next call; when they cannot draw, they hand back the cursor they were
// given. The installer at the end wraps these functions in lambdas stored in the shared HUD
// pieces, and the game menu's wrapper also carries state in and out through the shared frame
// cells.
bool ok(uint32_t p) { return game::mem::valid_game_pointer(p); }

// A picture stretched into the page rectangle (x1, y1)-(x2, y2) of `place`.
uint32_t stretched(uint8_t* rdram, uint32_t cursor, const HintPlacement& place, const char* name, float x1, float y1,
                   float x2, float y2) {
    const fe::UiArtTable& art = fe::ui_art_table();
    const int index = art.find ? art.find(name) : -1;
    float w = 0, h = 0;
    // A missing or zero-sized picture leaves here, which also keeps the divisions by w and h below
    // from dividing by zero.
    if (index < 0 || !art.size || !art.draw || !art.size(index, &w, &h) || w <= 0 || h <= 0) return cursor;
    // The corners are rounded, not the size, so two pictures sharing an edge meet on the same
    // pixel: with origin 0 and scale 2, an edge at 10.3 lands on 21 for both.
    const float px1 = std::roundf(place.origin_x + x1 * place.scale_x), py1 = std::roundf(place.origin_y + y1 * place.scale_y);
    const float px2 = std::roundf(place.origin_x + x2 * place.scale_x), py2 = std::roundf(place.origin_y + y2 * place.scale_y);
    return art.draw(rdram, cursor, index, px1, py1, (px2 - px1) / w, (py2 - py1) / h);
}

}  // namespace

// A slot is the picture's visible width at the bar's 0.85 scale plus a gap of 6, so 20 visible
// units take 23. A negative picture takes no room, which matches the drawing loop skipping it.
float hint_slot_width(int picture) {
    const fe::UiArtTable& art = fe::ui_art_table();
    if (picture < 0) return 0;
    const float visible = art.ink_width ? static_cast<float>(art.ink_width(picture)) : 0.0f;
    return visible * 0.85f + 6.0f;
}

uint32_t draw_hint_bar(uint8_t* rdram, uint32_t cursor, const HintPlacement& place, const int32_t* pictures, int count,
                       float x, float y, bool centred, bool backing) {
    const fe::UiArtTable& art = fe::ui_art_table();
    float total = 0;
    for (int i = 0; i < count; i++) total += hint_slot_width(pictures[i]);
    // The total ends with a gap that shows nothing, so it is left out of the centring: two slots
    // of 23 make 46, 40 of them visible, and the bar starts 20 to the left of x.
    if (centred) x = x - (total - 6.0f) / 2.0f;
    const uint32_t colour = 0xFFFFFF00u | place.alpha;
    // With no pictures, or only negative ones, the total is 0 and no backing is drawn.
    if (backing && total > 0) {
        cursor = fe::emit_sprite_mode(rdram, cursor, colour);
        // The end pieces are 8 units wide and the middle stretches between them. The plate reaches
        // 5 units past the pictures on both sides, since they end at x + total - 6 and the plate
        // at x + total - 1.
        cursor = stretched(rdram, cursor, place, "mc_hint_l", x - 5, y - 1.5f, x + 3, y + 10.5f);
        cursor = stretched(rdram, cursor, place, "mc_hint_m", x + 3, y - 1.5f, x + total - 9, y + 10.5f);
        cursor = stretched(rdram, cursor, place, "mc_hint_r", x + total - 9, y - 1.5f, x + total - 1, y + 10.5f);
    }
    // Without a backing this is the only place the mode and alpha are set for the pictures.
    cursor = fe::emit_sprite_mode(rdram, cursor, colour);
    for (int i = 0; i < count; i++) {
        const int picture = pictures[i];
        if (picture < 0) continue;
        float w = 0, h = 0;
        if (art.draw && art.size && art.size(picture, &w, &h)) {
            const float px = std::roundf(x * place.scale_x + place.origin_x);
            // Drawn at 0.85 of its height, a picture is moved down by half of the lost 0.15 to
            // stay centred on its full-size place; one 12 units high moves by 0.9.
            const float py = std::roundf((y + h * 0.15f * 0.5f) * place.scale_y + place.origin_y);
            cursor = art.draw(rdram, cursor, picture, px, py, 0.85f * place.scale_x, 0.85f * place.scale_y);
        }
        // The pen moves on even if the picture could not be drawn, so the later ones keep the
        // places the total was measured for.
        x += hint_slot_width(picture);
    }
    return cursor;
}

// Gives the art index of the hint picture, or -1 when there is no hint: a broken pointer chain, no
// highlighted entry, a kind without an action, or a picture the art table lacks.
int32_t selected_item_hint(uint8_t* rdram, uint32_t list) {
    const uint32_t record = word_at(rdram, list, mem::list_panel::list), data = word_at(rdram, record, mem::widget::class_data);
    const uint32_t entries = word_at(rdram, data, game::mem::list_data::entries);
    if (!ok(list) || !ok(record) || !ok(data) || !ok(entries)) return -1;
    const uint32_t index = recomp::mem_u16(rdram, data + game::mem::list_data::highlight);
    // This also covers an empty list, where index 0 is not below a count of 0.
    if (index >= recomp::mem_u16(rdram, data + game::mem::list_data::count)) return -1;
    const uint32_t entry = recomp::mem_u32(rdram, entries + 4 * index);
    if (!ok(entry)) return -1;
    const fe::UiArtTable& art = fe::ui_art_table();
    auto find = [&](const char* name) { return art.find ? art.find(name) : -1; };
    // A nonzero word here settles the hint before the kind is looked at.
    if (recomp::mem_u32(rdram, entry + mem::item_row::portrait) != 0) return find("hint_unequip");
    // The subtraction is signed, so bytes below 5 turn negative and are refused below. A byte of
    // 16 gives kind 11 and the use hint; 8 gives kind 3 and no hint.
    const int kind = static_cast<int>(recomp::mem_u8(rdram, entry + mem::widget::half_5e)) - 5;
    if (kind < 0 || kind > 14 || kind == 3 || kind == 13) return -1;
    return find(kind == 11 ? "hint_use" : "hint_equip");
}

uint32_t draw_attributes_page(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t screen) {
    const uint32_t panel = word_at(rdram, screen, mem::character_screen::attributes),
                   list = word_at(rdram, panel, mem::list_panel::list), data = word_at(rdram, list, mem::widget::class_data);
    if (!ok(screen) || !ok(panel) || !ok(list) || !ok(data)) return cursor;
    StatTableState& t = stat_table();
    // The table state is shared with other users, so it is filled just before the table is drawn
    // and its active flag dropped straight after.
    t.active = true;
    // The highlight is capped at row 5, so a list position of 7 still marks row 5.
    t.row = std::min<int32_t>(recomp::mem_u16(rdram, data + game::mem::list_data::highlight), 5);
    t.confirm_row = -1;
    t.message_frames = 0;
    const uint8_t alpha = menu_page().alpha;
    cursor = fe::emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | alpha);

    const fe::UiArtTable& art = fe::ui_art_table();
    const int left = art.find ? art.find("att_title_l") : -1, right = art.find ? art.find("att_title_r") : -1;
    float w = 0, h = 0;
    if (left >= 0 && right >= 0 && art.size && art.size(left, &w, &h)) {
        // The two title halves meet at 228.5. Both use the left picture's size, so the right one
        // is stretched to match it.
        cursor = draw_page_picture(rdram, cursor, "att_title_l", 228.5f - w, 77, 228.5f, 77 + h);
        cursor = draw_page_picture(rdram, cursor, "att_title_r", 228.5f, 77, 228.5f + w, 77 + h);
    }
    cursor = draw_page_picture(rdram, cursor, "mt_rule", 163, 129.6f, 294, 131.2f);
    cursor = fe::begin_game_image_mode(rdram, ctx, cursor);
    cursor = draw_stat_table(rdram, ctx, cursor, alpha);
    t.active = false;

    std::string to_spend;
    const uint32_t index = recomp::mem_u8(rdram, screen + mem::character_screen::member);
    const uint32_t party = recomp::mem_u32(rdram, game::mem::party_record);
    // An index of 4 or more would read past the four member pointers, so it becomes a null member
    // and the XP to spend stays empty.
    const uint32_t member = index < 4 ? word_at(rdram, party, mem::party::members + 4 * index) : 0;
    const uint32_t experience = word_at(rdram, member, mem::character::experience);
    if (index < 4 && ok(party) && ok(member) && ok(experience))
        to_spend = std::to_string(recomp::mem_s32(rdram, experience + mem::experience_record::spendable));
    const std::pair<const char*, std::string> rows[] = {
        {"XP to spend", to_spend},
        {"Total XP", game_widget_text(rdram, recomp::mem_u32(rdram, panel + mem::attributes_panel::value2))},
        {"Next level at", game_widget_text(rdram, recomp::mem_u32(rdram, panel + mem::attributes_panel::value3))}};
    float y = 140;
    for (const auto& [label, value] : rows) {
        // An empty value drops its row without moving y, so the rows below close up: with all
        // three they stand at 140, 149.5 and 159, and without the first, Total XP moves up to 140.
        if (value.empty()) continue;
        cursor = draw_page_text(rdram, ctx, cursor, label, 164, y, 0.5f, colour_label);
        cursor = draw_page_text(rdram, ctx, cursor, value, 293, y, 0.5f, colour_attribute, true);
        y += 9.5f;
    }
    cursor = draw_page_text(rdram, ctx, cursor, "Spells", 228, 208.4f, 0.45f, colour_label);
    cursor = draw_page_text(rdram, ctx, cursor, "Character", 294, 208.4f, 0.45f, colour_label, true);
    return cursor;
}

void install_menu_pieces() {
    HudPieces& p = hud_pieces();
    p.draw_hint_bar = [](uint8_t* rdram, uint32_t cursor, const PanelSighting& panel, const int* pictures, int count,
                         float x, float y, bool centred, bool plate) {
        const HintPlacement place{panel.origin_x, panel.origin_y, panel.scale_x, panel.scale_y, panel.alpha};
        return draw_hint_bar(rdram, cursor, place, pictures, count, x, y, centred, plate);
    };
    p.draw_game_menu = [](uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int mode, uint32_t list, uint32_t presses,
                          uint32_t shop, uint32_t trainer) {
        FieldHudState& h = field_hud_state();
        MenuFrameCells& cells = menu_frame_cells();
        // The game's menu page is the list panel the frame recognised.
        const PanelSighting& panel = page_sightings().list_panel;
        // When the panel was not seen, the menu page keeps its earlier placement.
        if (panel.seen) menu_page() = {panel.origin_x, panel.origin_y, panel.scale_x, panel.scale_y, panel.alpha};
        // These flags are lent to the menu frame for this one draw and cleared after it, so a
        // later draw of the menu elsewhere does not inherit them.
        cells.embedded = h.page_paired;
        cells.in_shop = h.page_trade;
        cells.list_unfocused = h.page_other_focused;
        cells.not_focused = h.page_blocked;
        // Sign-extends a 32-bit game address to the 64-bit form of a register: 0x80001000 becomes
        // 0xFFFFFFFF80001000.
        auto wide = [](uint32_t p) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p))); };
        const uint32_t c = draw_game_menu(rdram, ctx, cursor, mode, wide(list), presses, shop ? wide(shop) : 0,
                                          trainer ? wide(trainer) : 0);
        // Copied out after the draw, so the field HUD gets the value as the draw left it.
        h.page_extra_buttons = cells.extra_buttons;
        cells.embedded = cells.in_shop = cells.list_unfocused = cells.not_focused = false;
        return c;
    };
    p.selected_item_hint = [](uint8_t* rdram, uint32_t list) { return static_cast<int>(selected_item_hint(rdram, list)); };
    p.draw_attributes_panel = [](uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
        return draw_attributes_page(rdram, ctx, cursor, noted_panel_screen());
    };
    p.draw_details = [](uint8_t* rdram, recomp_context* ctx, uint32_t cursor, int page, uint32_t list) {
        // Any page other than items or spells falls through to the skill details.
        return page == mode_items    ? draw_item_details(rdram, ctx, cursor, list)
               : page == mode_spells ? draw_spell_details(rdram, ctx, cursor, list)
                                     : draw_skill_details(rdram, ctx, cursor, list);
    };
}

}  // namespace morva::menus_hud
