// draw_field_hud: once per frame over the game's own screens, the input modes, the controls
// card, the badge that tells that redrawn art is off, the screens' button hints and native
// list pages, and the release of item pictures the native menus no longer show.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "gfx/gfx.h"
#include "video/video.h"
#include "hd_text/hd_text.h"
#include "overlay/overlay.h"
#include "recomp/memory.h"
#include "saves/saves.h"
#include "memory/memory.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Draws by appending to a display list: the drawing helpers take the write cursor and hand back
// the advanced one, and draw_field_hud returns the last. It reads the game's mode and windows from
// console memory, passes the resulting input modes to the shell, then draws what fits the moment.
// The seen flags in page_sightings and field_hud_state are used up in one frame and cleared before
// its end, so a page must be noted anew to count again. Pictures cached in this map outlive the
// frame and go back to the game once no page claims buttons.
std::unordered_map<uint32_t, uint32_t> g_item_pictures;

// draw_controls_card stacks the names from top to bottom in this order, and its index array has
// nine places, so a card cannot list more than nine.
constexpr const char* kMapCard[] = {"ctl_walk", "ctl_camera", "ctl_talk", "ctl_party", "ctl_sneak", "ctl_ff", "ctl_quicksave", "ctl_menu", ""};
constexpr const char* kCombatCard[] = {"ctl_move", "ctl_attack", "ctl_magic", "ctl_endturn", "ctl_combatcam",
                                       "ctl_ff", "ctl_hide", ""};

float screen_w(uint8_t* rdram) { return static_cast<float>(mem_u16(rdram, game::mem::gfx_width)); }
float screen_h(uint8_t* rdram) { return static_cast<float>(mem_u16(rdram, game::mem::gfx_height)); }

const OverlayServices& shell() { return overlay_services(); }
bool start_held() { return shell().input.start_held && shell().input.start_held(); }

// Reads the environment one time and then answers from the state. Only presence counts, so a
// variable set to "0" still switches its option on.
void read_switches() {
    if (field_hud_state().switches_read) return;
    field_hud_state().switches_read = true;
    field_hud_state().mode_log = std::getenv("MORVA_MODE_LOG") != nullptr;
    field_hud_state().card_right = std::getenv("MORVA_CARD_RIGHT") != nullptr;
}

// The picture aspect the card's placement uses: the window's shape, the set ratio, or 4:3.
float card_aspect(const FixesSettings& f) {
    // A window shape of zero or less is taken as not known yet and replaced by 2.4, so the
    // placement sums still get a usable ratio.
    if (f.aspect_mode == 2) return f.window_aspect > 0.0f ? f.window_aspect : 2.4f;
    if (f.aspect_mode == 1) return static_cast<float>(f.aspect_ratio);
    return 4.0f / 3.0f;
}

// Works in two passes: the first finds the pictures and measures the card, the second draws them,
// since the bottom placements need the full height before the first row goes down. Names without a
// picture are left out and take no room. With no rows at all, or without the panel picture, the
// cursor comes back unchanged.
uint32_t draw_controls_card(uint8_t* rdram, uint32_t c, int mode, float sx, float sy) {
    OverlayState& o = overlay_state();
    int found[9];
    int n = 0;
    float w = 0.0f, h = 0.0f;
    // The walk has no count. It ends at the first name that starts with a zero byte, so each list
    // must close with such an entry.
    for (const char* const* name = mode == 1 ? kMapCard : kCombatCard; **name; name++) {
        const int i = find_ui_art_literal(*name);
        if (i < 0) continue;
        found[n++] = i;
        w = std::max(w, static_cast<float>(ui_art_ink_width(i)));
        h += static_cast<float>(ui_art(i).height);
    }
    if (n == 0 || ui_art_index_literal("ctl_panel") < 0) return c;
    const FixesSettings f = fixes_settings();
    float x = 6.0f, y = 6.0f;
    bool right = false;
    if (mode != 1) {
        // The right-hand place needs the switch, the setting for the HUD at the edges and a
        // widened picture together; otherwise the card stays on the left.
        if (field_hud_state().card_right && f.hud_at_edges && f.aspect_mode != 0) {
            x = 314.0f - w - 4.0f;
            y = 177.0f - h - 4.0f;
            right = true;
        } else {
            y = 234.0f - h - 4.0f;
            const float a = card_aspect(f);
            // Estimates the free width left of the combat bar, in 320 by 240 units. At 16:9 with
            // no edge shift the side strip is (426.7 - 320) / 2 = 53.3, plus 25 gives 78.3, so a
            // card up to 65.3 wide stays at the bottom. At 4:3 only 25 is free and a card wider
            // than 12 moves up to end above the bar.
            const float bar = std::max(0.0f, (a * 240.0f - 320.0f) / 2.0f) + 25.0f + hud_edge_shift();
            if (bar < w + 6.0f + 4.0f + 3.0f) y = 175.0f - h - 4.0f;
            // Only the left combat card reports its top. For the other places card_top keeps the
            // 240 that draw_field_hud set earlier in the frame.
            o.card_top = y;
        }
    }
    c = edge_prologue(rdram, c, right);
    c = emit_sprite_mode(rdram, c, 0xFFFFFFFFu);
    float at = y + 2.0f;
    for (int k = 0; k < n; k++) {
        // The card is laid out in 320 by 240 units and scaled to the framebuffer only here. The
        // row step below adds the same heights as the measuring pass, so the rows fill exactly the
        // height used for placement.
        c = draw_ui_art(rdram, c, found[k], (x + 2.0f) * sx, at * sy, sx, sy);
        at += static_cast<float>(ui_art(found[k]).height);
    }
    return edge_epilogue(rdram, c);
}

// Without a game context nothing is released and the map stays filled, so a later call can still
// do it.
void release_item_pictures(uint8_t* rdram) {
    recomp_context* game = overlay_state().game_context;
    if (!game || g_item_pictures.empty()) return;
    for (const auto& [id, image] : g_item_pictures) {
        // A bad pointer is skipped here but still leaves the map with the rest below.
        if (!game::mem::valid_game_pointer(image)) continue;
        // Each call works on its own copy of the context, so the registers of the game's context
        // stay as they were.
        recomp_context copy = *game;
        front_end::game_call_at(rdram, &copy, game::fn::FreeBundleImage, {image, 0, 0, 0});
    }
    g_item_pictures.clear();
}

}  // namespace

// Values stored through this reference are later passed to FreeBundleImage, so they must be
// pictures which that call may free.
std::unordered_map<uint32_t, uint32_t>& item_picture_cache() { return g_item_pictures; }

// Forgets the cached pictures without handing them to the game, unlike release_item_pictures.
void reset_field_hud() {
    field_hud_state() = {};
    hud_pieces() = {};
    g_item_pictures.clear();
}

// Follows content, choice list and list data, testing each pointer before reading through it. A
// broken link counts as no answers.
uint32_t dialogue_answer_count(uint8_t* rdram, uint32_t content) {
    if (!game::mem::valid_game_pointer(content)) return 0;
    const uint32_t list = mem_u32(rdram, content + game::mem::message_box_parts::choices);
    if (!game::mem::valid_game_pointer(list)) return 0;
    const uint32_t data = mem_u32(rdram, list + game::mem::widget::class_data);
    if (!game::mem::valid_game_pointer(data)) return 0;
    return mem_u16(rdram, data + game::mem::list_data::count);
}

// Gives 0 with no message box open, 1 for a box with text only and 2 for a box with at least one
// answer to choose.
int dialogue_state(uint8_t* rdram) {
    const uint32_t box = mem_u32(rdram, game::mem::message_box_word);
    if (!game::mem::valid_game_pointer(box)) return 0;
    const uint32_t window = mem_u32(rdram, box + game::mem::menu_builder::window);
    if (!game::mem::valid_game_pointer(window)) return 0;
    const uint32_t content = mem_u32(rdram, window + game::mem::widget::class_data);
    if (!game::mem::valid_game_pointer(content)) return 0;
    return dialogue_answer_count(rdram, content) > 0 ? 2 : 1;
}

uint32_t draw_field_hud(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    OverlayState& o = overlay_state();
    PageSightings& s = page_sightings();
    const OverlayServices& sh = shell();
    read_switches();
    uint32_t c = cursor;
    const uint8_t mode = mem_u8(rdram, game::mem::game_mode);
    const float sx = screen_w(rdram) / 320.0f, sy = screen_h(rdram) / 240.0f;
    // Kept in a local because step 5 clears the flag, while draw_screen_hints still needs to know
    // it further down.
    const bool scroll_seen = s.scroll_screen_seen;
    // The open combat menu's box, as the combat screens' note has it this frame.
    if (const CombatMenuBox& box = combat_menu_box(); box.known) {
        field_hud_state().combat_menu_box = {true, box.x, box.y, box.width, box.height};
        field_hud_state().combat_menu_lists_items = noted_combat_menu_items() != 0;
    }

    // 1. Conversation START mode: off for a while after a scroll screen.
    int conversation = 0;
    if (scroll_seen) {
        // The hold counts down before it is tested. After the last scroll frame sets 10, nine
        // frames pass without a conversation and the tenth brings it to 0 and reads the dialogue
        // again.
        field_hud_state().scroll_hold = 10;
    } else if (field_hud_state().scroll_hold > 0) {
        field_hud_state().scroll_hold--;
    }
    if (!scroll_seen && field_hud_state().scroll_hold == 0) conversation = dialogue_state(rdram);
    if (sh.input.set_conversation_mode) sh.input.set_conversation_mode(conversation);

    // 2. The badge that tells that redrawn art is off.
    if (sh.settings.redrawn_art_on && !sh.settings.redrawn_art_on()) {
        upload_ui_art(rdram);
        const int badge = ui_art_index_literal("art_off");
        if (badge >= 0) {
            c = edge_prologue(rdram, c, true);
            c = emit_sprite_mode(rdram, c, 0xFFFFFFFFu);
            // The badge's right end is fixed at 312, so a picture 40 wide starts at 272.
            c = draw_ui_art(rdram, c, badge, (312.0f - ui_art(badge).width) * sx, 22.0f * sy, sx, sy);
            c = edge_epilogue(rdram, c);
        }
    }

    // 3. The mode log.
    if (field_hud_state().mode_log && mode != field_hud_state().last_logged_mode) {
        std::fprintf(stderr, "game state %u\n", mode);
        field_hud_state().last_logged_mode = mode;
    }

    // 4. Input modes.
    const int play = mode == 1 ? 1 : mode == 2 ? 2 : 0;
    if (sh.input.set_play_mode) sh.input.set_play_mode(play);
    const bool window_open = game::mem::valid_game_pointer(mem_u32(rdram, game::mem::smode_main_window));
    if (sh.input.set_stick_paging) sh.input.set_stick_paging(mode == 5 || mode == 7 || window_open);
    // The screen's bottom edge stands for no card. It must be set before the card is drawn, which
    // may put a smaller value here.
    o.card_top = 240.0f;
    const bool start = start_held();
    o.combat_overlay_on = mode == 2 && !start;

    // 5. No prompts and no book hint over a scroll screen.
    if (scroll_seen) {
        // clear_flags does not cover this flag, so it is dropped here, ahead of the early returns
        // below.
        s.scroll_screen_seen = false;
        s.prompt_sightings.clear();
        s.book_panel.seen = 0;
    }

    auto clear_flags = [&] {
        s.scroll_panel.seen = s.book_panel.seen = s.list_panel.seen = s.trade_panel.seen = 0;
        field_hud_state().combat_menu_box.seen = false;
        clear_combat_menu_box();
    };

    // 6. A quiet frame.
    if (play == 0 && s.prompt_sightings.empty() && !s.trade_panel.seen && !s.list_panel.seen &&
        !field_hud_state().combat_menu_box.seen && !s.book_panel.seen && !s.scroll_panel.seen) {
        // This path returns before the hints are drawn, so buttons claimed by an earlier frame
        // must be given up here. The idle count does not move either: item pictures age only on
        // frames that get as far as step 12.
        if (sh.input.set_menu_capture) sh.input.set_menu_capture(0);
        field_hud_state().list_page_hold = 0;
        return c;
    }

    // 7, 8. The controls card.
    upload_ui_art(rdram);
    // With no callback set the card counts as shown.
    const bool card_shown = !sh.input.controls_card_visible || sh.input.controls_card_visible();
    if (play != 0 && card_shown && !start && !s.list_panel.seen && !s.trade_panel.seen)
        c = draw_controls_card(rdram, c, mode, sx, sy);

    // 9. Hints switched off.
    const bool prompts = !sh.settings.graphics_flag || sh.settings.graphics_flag("button_prompts");
    if (!prompts) {
        // Sightings are emptied although nothing was drawn from them, or old ones would turn up
        // when the hints are switched on again.
        s.prompt_sightings.clear();
        clear_flags();
        return c;
    }

    // 10, 11. Hints and native pages, and the buttons they claim.
    const uint32_t mask = draw_screen_hints(rdram, ctx, c, scroll_seen);
    // A zero mask frees the buttons. The same mask then tells step 12 whether a page is still in
    // use.
    if (sh.input.set_menu_capture) sh.input.set_menu_capture(static_cast<uint16_t>(mask));

    // 12. Item pictures no page has shown for a while go back to the game.
    field_hud_state().idle_frames++;
    if (mask == 0 && field_hud_state().idle_frames > 6) release_item_pictures(rdram);

    // 13. Flags for the next frame.
    if (!s.list_panel.seen) field_hud_state().list_page_hold = 0;
    // Must come last, as the hold test above still reads list_panel.seen.
    clear_flags();
    return c;
}

}  // namespace morva
