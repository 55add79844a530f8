// The field HUD's button hints over the game's own screens and the hand-off of its list
// screens to the native list pages; what the game drew is known from the frame's sightings.
#include <algorithm>
#include <vector>

#include "memory/bounds.h"
#include "gfx/gfx.h"
#include "video/video.h"
#include "hd_text/hd_text.h"
#include "overlay/overlay.h"
#include "recomp/memory.h"
#include "saves/saves.h"
#include "memory/memory.h"
#include "memory/records/characters.h"
#include "memory/records/hud.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Addresses read from game memory pass this test before they are followed. The pointer chains
// below put 0 in place of a failed link and count on 0 failing here too.
bool ok(uint32_t p) { return game::mem::valid_game_pointer(p); }

// The fallback stands in only when no settings service is installed; otherwise the service's
// answer is final.
bool flag(const char* key, bool fallback) {
    const OverlayServices& sh = overlay_services();
    return sh.settings.graphics_flag ? sh.settings.graphics_flag(key) : fallback;
}

// No service reads as no buttons. The conditions in draw_screen_hints exclude one another, so at
// most one page asks for the presses in a frame.
uint32_t presses() {
    const OverlayServices& sh = overlay_services();
    return sh.input.take_menu_presses ? sh.input.take_menu_presses() : 0;
}

// Called after a covered page is drawn, not before, so that targets set during the drawing do not
// outlive it under the pop-up.
void clear_pointer_targets() {
    const OverlayServices& sh = overlay_services();
    if (sh.input.set_pointer_targets) sh.input.set_pointer_targets(nullptr, -1);
}

// A pop-up is over the page when the window that has the input is not the current window.
bool popup_over_page(uint8_t* rdram) {
    // An owner that is no valid pointer counts as no pop-up, which leaves the page its input.
    const uint32_t owner = mem_u32(rdram, game::mem::window_list);
    return ok(owner) && mem_u32(rdram, owner + game::mem::widget_list::last) != mem_u32(rdram, game::mem::smode_main_window);
}

// Callers put -1 in the list for a picture that does not apply, and it is handed on unfiltered, so
// the installed drawer has to accept it. Without a drawer the cursor comes back unchanged.
uint32_t row(uint8_t* rdram, uint32_t c, const PanelSighting& panel, std::vector<int> pictures, float x, float y,
             bool centred, bool plate) {
    const auto draw = hud_pieces().draw_hint_bar;
    if (!draw) return c;
    return draw(rdram, c, panel, pictures.data(), static_cast<int>(pictures.size()), x, y, centred, plate);
}

// Page numbers are 0 for items, 1 for spells and 2 for skills. The trade and trainer arguments
// stay 0 except on the shop's and the trainer's page. The caller must go on from the returned
// cursor, or the next command overwrites the menu's.
uint32_t draw_menu(uint8_t* rdram, recomp_context* ctx, uint32_t c, int kind, uint32_t list, uint32_t p, uint32_t trade,
                   uint32_t trainer) {
    const auto draw = hud_pieces().draw_game_menu;
    return draw ? draw(rdram, ctx, c, kind, list, p, trade, trainer) : c;
}

// These flags are extra arguments to draw_menu: set just before it and cleared just after, so that
// the next page does not inherit them. The extra buttons are left alone because the skills page
// reads them after this call.
void clear_page_inputs() {
    FieldHudState& h = field_hud_state();
    h.page_paired = h.page_trade = h.page_other_focused = h.page_blocked = false;
}

// Edges are in quarter pixels, 12 bits each, with the top fixed at 0: a right edge of 320 pixels
// is passed as 1280.
uint32_t emit_scissor(uint8_t* rdram, uint32_t c, uint32_t left, uint32_t right, uint32_t bottom) {
    game::append_command(rdram, c, 0xED000000u | (left & 0xFFFu) << 12, (right & 0xFFFu) << 12 | (bottom & 0xFFFu));
    return c;
}

}  // namespace

// The numbered sections share one local cursor, written back at the end. The result holds the
// button bits the page on show answers to, in the layout of presses(); it is 0 when no page takes
// input or a pop-up covers it.
uint32_t draw_screen_hints(uint8_t* rdram, recomp_context*, uint32_t& cursor, bool scroll_seen) {
    PageSightings& s = page_sightings();
    FieldHudState& h = field_hud_state();
    const HudPieces& pieces = hud_pieces();
    // Stored by draw_frame_overlay and empty again after reset_overlay, so every draw that needs
    // it tests it first.
    recomp_context* game = overlay_state().game_context;
    // Output pixels per unit of the 320 by 240 layout: a width of 640 gives 2.
    const float sx = static_cast<float>(mem_u16(rdram, game::mem::gfx_width)) / 320.0f;
    const float sy = static_cast<float>(mem_u16(rdram, game::mem::gfx_height)) / 240.0f;
    uint32_t c = cursor;
    uint32_t mask = 0;
    const bool tabbed = flag("tabbed_lists", true);
    const uint8_t kind = mem_u8(rdram, game::mem::screen_kind);

    // 1. The right-stick prompt beside the game's scroll markers.
    if (const int rs = find_ui_art_literal("prompt_rs"); rs >= 0) {
        const float pw = ui_art(rs).width, ph = ui_art(rs).height;
        for (const PromptSighting& p : s.prompt_sightings) {
            const float k = p.scale;
            c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | p.alpha);
            // Centres the picture on the marker: a marker 40 high and a picture 16 high at scale 1
            // put it 12 below the marker's top. The sideways gap is one scaled unit.
            const float y = (p.h - k * ph) / 2.0f + p.y;
            if (p.left) c = draw_ui_art(rdram, c, rs, p.x - k * pw - k, y, k, k);
            if (p.right) c = draw_ui_art(rdram, c, rs, p.x + p.w + k, y, k, k);
        }
    }
    // Emptied even when the picture is not found, or the sightings would pile up from frame to
    // frame.
    s.prompt_sightings.clear();

    const uint32_t trade = h.trade_screen;
    const bool trade_ok = ok(trade);
    // 2. Hints on the shop's and the trade's panel.
    if (s.trade_panel.seen && s.trade_panel.alpha != 0) {
        // Without a valid trade record the panel counts as buying. Otherwise the side with the
        // focus decides: the left list buys or takes, the other sells or drops.
        const bool buying = !trade_ok || mem_u32(rdram, trade + game::mem::merchant::focus) == mem_u32(rdram, trade + game::mem::merchant::left);
        c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | s.trade_panel.alpha);
        if (const auto draw = pieces.draw_trade_hint_row) {
            if (s.trade_panel.kind == 1) {
                // The drawer takes a begin and an end pointer, so selling keeps the second slot
                // and fills it with -1 instead of shortening the array.
                const int first[] = {buying ? find_ui_art_literal("hint_buy") : find_ui_art_literal("hint_sell"),
                                     buying ? find_ui_art_literal("hint_appraise") : -1};
                c = draw(rdram, c, first, first + 2, 184.0f);
                const int second[] = {find_ui_art_literal("hint_switch"), find_ui_art_literal("hint_leave")};
                c = draw(rdram, c, second, second + 2, 197.0f);
            } else {
                const int one[] = {find_ui_art_literal(buying ? "hint_take" : "hint_drop"), find_ui_art_literal("hint_leave"),
                                   find_ui_art_literal("hint_switch")};
                c = draw(rdram, c, one, one + 3, 192.0f);
            }
        }
    }

    // 3. The trade page.
    const uint32_t screen = h.list_screen;
    // Drawn only when the list screen's items panel is the very record the trade uses as its party
    // panel, so the page cannot show some other list. The nonzero container mode separates this
    // from the shop, which needs 0.
    if (s.trade_panel.seen && s.trade_panel.alpha != 0 && s.trade_panel.kind == 0 && game && s.list_panel.seen &&
        s.list_panel.alpha != 0 && ok(screen) && tabbed && trade_ok && kind == 6 && mem_u8(rdram, trade + game::mem::merchant::container_mode) != 0 &&
        ok(mem_u32(rdram, screen + game::mem::character_screen::items)) &&
        mem_u32(rdram, screen + game::mem::character_screen::items) == mem_u32(rdram, trade + game::mem::merchant::party_panel)) {
        // Section 4 lowers this by one each time it runs. It is skipped while the trade panel is
        // seen, so the value stays 3 here; the shop's and trainer's pages set 3 and leave 2 in the
        // same frame.
        h.list_page_hold = 3;
        // Taken before the focus is known, so presses meant for the other side or a pop-up are
        // dropped below and do not reach this page.
        uint32_t p = presses();
        const uint32_t party = mem_u32(rdram, trade + game::mem::merchant::party_panel);
        h.page_other_focused = mem_u32(rdram, trade + game::mem::merchant::focus) != party;
        h.page_blocked = popup_over_page(rdram);
        h.page_paired = h.page_trade = true;
        if (h.page_other_focused || h.page_blocked) {
            p = 0;
            mask = 0;
        } else {
            mask = 0x0C38;
        }
        c = draw_menu(rdram, game, c, 0, party, p, 0, 0);
        if (h.page_blocked) clear_pointer_targets();
        clear_page_inputs();
    }

    // 4. The game's list screens.
    if (s.list_panel.seen && s.list_panel.alpha != 0 && !s.trade_panel.seen && ok(screen)) {
        const PanelSighting& panel = s.list_panel;
        bool scissor = false;
        if (const uint32_t clip = h.list_clip_record; ok(clip)) {
            auto edge = [&](uint32_t at) {
                // The signed cast matters: -5 read as 65531 would clamp to 320 instead of 0. At an
                // output width of 640, a stored 40 becomes pixel 80.
                return sx * std::clamp(static_cast<float>(static_cast<int16_t>(mem_u16(rdram, clip + at))), 0.0f, 320.0f);
            };
            const float left = std::max(0.0f, std::max(panel.origin_x, edge(0x18)));
            // A panel that has slid off to the left can put this edge below zero, and a negative
            // float must not reach the unsigned cast below.
            const float right = std::max(0.0f, std::min(panel.origin_x + 320.0f * panel.scale_x, edge(0x1A)));
            c = emit_scissor(rdram, c, static_cast<uint32_t>(left * 4.0f), static_cast<uint32_t>(right * 4.0f),
                             static_cast<uint32_t>(sy * 240.0f * 4.0f));
            // Remembered so that the full-width scissor is put back at the end of the section;
            // without that, everything drawn later would stay clipped.
            scissor = true;
        }
        const uint8_t tab = mem_u8(rdram, screen + game::mem::character_screen::shown);
        // Only four child slots are read; a higher tab number gives 0, which matches no page.
        const uint32_t list = tab < 4 ? mem_u32(rdram, screen + game::mem::character_screen::children + 4u * tab) : 0;
        const int lists_hint = mem_u8(rdram, screen + game::mem::character_screen::count) >= 2 ? find_ui_art_literal("hint_lists") : -1;
        // Used only as a yes or no: nonzero means the screen shows a training cost. It is never
        // followed as a pointer.
        const uint32_t training = mem_u32(rdram, screen + game::mem::character_screen::cost_line);
        const uint32_t items = mem_u32(rdram, screen + game::mem::character_screen::items),
                       spells = mem_u32(rdram, screen + game::mem::character_screen::spells),
                       skills = mem_u32(rdram, screen + game::mem::character_screen::skills);

        // Set only when the left list, the party's panel and the focus are all valid, because the
        // code below passes them on without testing again. With tabbed lists off it stays 0 and
        // the plain hint rows are used.
        uint32_t shop = 0;
        if (tabbed && kind == 6 && trade_ok && mem_u8(rdram, trade + game::mem::merchant::container_mode) == 0 &&
            ok(mem_u32(rdram, trade + game::mem::merchant::left)) && ok(mem_u32(rdram, trade + game::mem::merchant::party_panel)) &&
            ok(mem_u32(rdram, trade + game::mem::merchant::focus)))
            shop = trade;

        uint32_t trainer = 0;
        if (tabbed && kind == 4) {
            const uint32_t w = mem_u32(rdram, game::mem::smode_main_window);
            const uint32_t r1 = ok(w) ? mem_u32(rdram, w + game::mem::widget::class_data) : 0;
            const uint32_t r2 = ok(r1) ? mem_u32(rdram, r1 + game::mem::paged_menu::party_page) : 0;
            const uint32_t t = ok(r2) ? mem_u32(rdram, r2 + game::mem::party_page::training) : 0;
            // Both panels are tested because the side shown, picked further down, may be either.
            if (ok(t) && ok(mem_u32(rdram, t + game::mem::training_screen::panels)) && ok(mem_u32(rdram, t + game::mem::training_screen::panels + 4))) trainer = t;
        }
        if (trainer) {
            h.list_page_hold = 3;
            if (game && panel.alpha != 0) {
                h.page_blocked = popup_over_page(rdram);
                // Under a pop-up the page is still drawn, but it claims no buttons and gets no
                // presses.
                mask = h.page_blocked ? 0 : 0x0C30;
                const uint32_t p = h.page_blocked ? 0 : presses();
                const uint32_t side = mem_u8(rdram, trainer + game::mem::training_screen::shown) != 0 ? 1 : 0;
                // Side 0 is passed as page 1 and side 1 as page 2, the numbers for spells and
                // skills; the same side picks the panel pointer, 4 bytes apart.
                c = draw_menu(rdram, game, c, static_cast<int>(side + 1), mem_u32(rdram, trainer + game::mem::training_screen::panels + 4 * side), p, 0,
                              trainer);
                if (h.page_blocked) clear_pointer_targets();
                clear_page_inputs();
                c = row(rdram, c, panel, {find_ui_art_literal("hint_train"), find_ui_art_literal("hint_leave")}, 8, 204, false, true);
            }
        } else if (!shop) {
            if (training != 0) {
                c = row(rdram, c, panel, {find_ui_art_literal("hint_train"), lists_hint}, 80, 174, true, false);
            } else {
                int use = -1;
                if (list == items && ok(list) && pieces.selected_item_hint) {
                    use = pieces.selected_item_hint(rdram, list);
                } else if (list == skills && ok(list) && kind == 7) {
                    // The highlighted row of the panel's list; its rank label answers A in this kind.
                    const uint32_t widget = mem_u32(rdram, list + game::mem::list_panel::list);
                    const uint32_t data = ok(widget) ? mem_u32(rdram, widget + game::mem::widget::class_data) : 0;
                    const uint32_t entries = ok(data) ? mem_u32(rdram, data + game::mem::list_data::entries) : 0;
                    const uint32_t highlight = ok(data) ? mem_u16(rdram, data + game::mem::list_data::highlight) : 0;
                    // The highlight must be below the count, or the read would run past the
                    // entries: a count of 5 allows 0 to 4.
                    const uint32_t entry = ok(entries) && highlight < mem_u16(rdram, data + game::mem::list_data::count)
                                               ? mem_u32(rdram, entries + 4u * highlight)
                                               : 0;
                    const uint32_t object = ok(entry) ? mem_u32(rdram, entry + game::mem::skills_panel::rank) : 0;
                    // The hint appears only when the row's rank widget has a callback for A, so it
                    // never promises a button that does nothing.
                    if (ok(object) && mem_u32(rdram, object + game::mem::widget::a_callback) != 0) use = find_ui_art_literal("hint_use");
                }
                if (use >= 0) c = row(rdram, c, panel, {use}, 8, 204, false, true);
                c = row(rdram, c, panel, {lists_hint}, 193, 204, false, false);
            }
        }
        if (shop) {
            h.list_page_hold = 3;
            if (game && panel.alpha != 0) {
                const OverlayServices& sh = overlay_services();
                h.page_blocked = popup_over_page(rdram);
                mask = h.page_blocked ? 0 : 0x0C30;
                // Sent on each frame the shop's page is drawn, as false under a pop-up, so that
                // the capture is released there.
                if (sh.input.capture_stick_flicks) sh.input.capture_stick_flicks(!h.page_blocked);
                const uint32_t p = h.page_blocked ? 0 : presses();
                const uint32_t focused = mem_u32(rdram, shop + game::mem::merchant::focus);
                // Draws whichever list has the focus, so the page changes sides with it; the trade
                // page above keeps to the party's list.
                c = draw_menu(rdram, game, c, 0, focused, p, shop, 0);
                if (h.page_blocked) clear_pointer_targets();
                clear_page_inputs();
                const bool buying = focused == mem_u32(rdram, shop + game::mem::merchant::left);
                c = row(rdram, c, panel,
                        {find_ui_art_literal(buying ? "hint_buy" : "hint_sell"), buying ? find_ui_art_literal("hint_appraise") : -1,
                         find_ui_art_literal("hint_leave")},
                        8, 204, false, true);
            }
        }

        // Native pages of the character screens.
        const int page = !ok(list) ? -1 : list == items ? 0 : list == spells ? 1 : list == skills ? 2 : -1;
        const bool training_screen = kind == 5 && training != 0;
        // With a training cost only kind 5 gets a native page, without one kinds 3, 7 and 12.
        // Kinds 4 and 6 are left out, so the trainer's and the shop's lists are not drawn twice.
        const bool handled = training != 0 ? kind == 5 : (kind == 3 || kind == 7 || kind == 12);
        if (h.list_page_hold > 0) h.list_page_hold--;
        bool attributes = false, native = false;
        // The attributes list gets its own panel, which claims no buttons. The flag set here also
        // holds back the details hint below.
        if (training_screen && game && ok(list) && panel.alpha != 0 && list == mem_u32(rdram, screen + game::mem::character_screen::attributes)) {
            if (pieces.draw_attributes_panel) c = pieces.draw_attributes_panel(rdram, game, c);
            attributes = true;
            mask = 0;
        }
        if (page >= 0 && handled && game) {
            if (!tabbed || panel.alpha == 0) {
                const uint32_t p = presses();
                if (p & 0x0004) {
                    // Saved before the flag is read again below, so that a press can already count
                    // in this frame.
                    const bool details = !flag("details", false);
                    const OverlayServices& sh = overlay_services();
                    if (sh.settings.save_graphics_flag) sh.settings.save_graphics_flag("details", details);
                }
                if (flag("details", false) && pieces.draw_details) c = pieces.draw_details(rdram, game, c, page, list);
                c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | panel.alpha);
                mask = 0x0004;
            } else {
                // Gives 0x0C3C on the character screens; the training screen leaves out 0x0004,
                // the bit that switches the details.
                mask = 0x0C38 | (training_screen ? 0 : 0x0004);
                const uint32_t p = presses();
                h.page_paired = training_screen;
                c = draw_menu(rdram, game, c, page, list, p, 0, 0);
                clear_page_inputs();
                // Read after draw_menu, so that what the skills page sets while drawing counts in
                // this frame.
                if (page == 2) mask |= h.page_extra_buttons;
                native = true;
            }
        }
        if (!native && !trainer && !shop && !attributes)
            c = row(rdram, c, panel, {find_ui_art_literal("hint_details")}, 232, 204, false, false);

        // Sets white with the panel's alpha again, whatever the pages and hint rows left behind,
        // so that the arrows fade with the panel.
        c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | panel.alpha);
        const uint32_t party = mem_u32(rdram, game::mem::party_record);
        const int prev = ui_art_index_literal("party_prev"), next = ui_art_index_literal("party_next");
        // With fewer than two members there is nobody to switch to. Both pictures must exist, so a
        // lone arrow is never drawn.
        if (ok(party) && mem_u8(rdram, party + game::mem::party::member_count) >= 2 && prev >= 0 && next >= 0) {
            c = draw_ui_art(rdram, c, prev, panel.origin_x + 8 * panel.scale_x, panel.origin_y + 40 * panel.scale_y,
                            panel.scale_x, panel.scale_y);
            c = draw_ui_art(rdram, c, next, panel.origin_x + 153 * panel.scale_x, panel.origin_y + 40 * panel.scale_y,
                            panel.scale_x, panel.scale_y);
        }
        if (scissor)
            c = emit_scissor(rdram, c, 0, static_cast<uint32_t>(sx * 320.0f * 4.0f),
                             static_cast<uint32_t>(sy * 240.0f * 4.0f));
    }

    // 5. Combat menu hints.
    if (h.combat_menu_box.seen) {
        // The hint row is placed by a panel, and the combat menu only has a box, so one is made up
        // from the game's image scales.
        const PanelSighting panel{1, 0, recomp::load_f32(rdram, game::mem::gfx_image_scale_x), recomp::load_f32(rdram, game::mem::gfx_image_scale_y), 0, 0, 0xFF};
        const auto& b = h.combat_menu_box;
        c = row(rdram, c, panel,
                {find_ui_art_literal("chint_choose"), find_ui_art_literal(h.combat_menu_lists_items ? "chint_use_items" : "chint_use_spells")},
                static_cast<float>(b.x) + static_cast<float>(b.w) / 2.0f, static_cast<float>(b.y + 3 + b.h), true, false);
    }

    // 6. The book.
    if (s.book_panel.seen && s.book_panel.alpha != 0 && !scroll_seen) {
        if (game && pieces.draw_bestiary_book) c = pieces.draw_bestiary_book(rdram, game, c);
        // The hint waits until the book is neither open nor closing. With no callback installed
        // the book counts as closed.
        if (!pieces.bestiary_book_closed || pieces.bestiary_book_closed())
            c = row(rdram, c, s.book_panel, {find_ui_art_literal("hint_open")}, 190, 154.5f, true, false);
    }

    // 7. The scroll screen.
    if (scroll_seen && s.scroll_panel.seen && s.scroll_panel.alpha != 0) {
        // A scroll counts as talk only in mode 12 with no valid main window and no key help on
        // show; anything else gets the scroll and close hints.
        const bool talk = mem_u8(rdram, game::mem::game_mode) == 12 && !ok(mem_u32(rdram, game::mem::smode_main_window)) &&
                          !(pieces.key_help_shown && pieces.key_help_shown());
        std::vector<int> pictures;
        if (talk) {
            // Only dialogue state 2 offers a choice; every other state shows the return hint
            // alone.
            if (dialogue_state(rdram) == 2) pictures = {find_ui_art_literal("hint_scroll"), find_ui_art_literal("hint_choose")};
            else pictures = {find_ui_art_literal("hint_return")};
        } else {
            pictures = {find_ui_art_literal("hint_scroll"), find_ui_art_literal("hint_close")};
        }
        c = row(rdram, c, s.scroll_panel, pictures, 153, 222, true, false);
    }

    cursor = c;
    return mask;
}

}  // namespace morva
