// What the native screens learn from the game's screens: the open combat menu and its box,
// panel and screen widgets, the field prompt; and two menu fixes (close handling, rows).
#include <algorithm>
#include <cstdio>

#include "fixes/fixes.h"
#include "fixes/local.h"
#include "memory/memory.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"

namespace morva {
namespace fixes {
namespace {

// Keeps what hooks in the game's menu code see, so that other code can ask for it later through
// small accessors. The hooks store widget addresses in g_notes, and morva_combat_menu_hint
// measures the open menu once its address matches the one given to morva_note_combat_menu. The
// measured box is stored in copies that are cleared separately. Two further hooks act on the game
// itself through GameCalls: one finishes closing a title page, the other moves option rows.
// field_prompt_kind keeps no state and reads the game's widgets afresh on each call.
struct NotesState {
    uint32_t combat_menu = 0, combat_menu_items = 0;
    // `box` lasts until clear_combat_menu_box, while `overlay_box` survives that and changes with
    // the next measurement or a reset; `logged` is the last box printed.
    CombatMenuBox box, overlay_box, logged;
    CombatMenuBox description_box;  // taken by the combat description box
    bool logged_any = false;
    uint32_t panel_screen = 0, screen_widget = 0;
    LazySwitch hint_log{"MORVA_HINT_LOG"};
};
NotesState g_notes;

struct Rect {
    int32_t x, y, w, h;
};
// Positions are signed and sizes unsigned 16-bit values. On false `r` is left unset, so the result
// must be tested before `r` is read.
bool widget_rect(uint8_t* rdram, uint32_t w, Rect& r) {
    if (!game::mem::valid_game_pointer(w)) return false;
    r.x = recomp::mem_s16(rdram, w + game::mem::widget::x);
    r.y = recomp::mem_s16(rdram, w + game::mem::widget::y);
    r.h = recomp::mem_u16(rdram, w + game::mem::widget::height);
    r.w = recomp::mem_u16(rdram, w + game::mem::widget::width);
    return true;
}

}  // namespace

void reset_notes() { g_notes = {}; }

}  // namespace fixes

using namespace fixes;

void morva_note_combat_menu(uint8_t*, uint32_t widget, uint32_t items) {
    g_notes.combat_menu = widget;
    g_notes.combat_menu_items = items;
}
uint32_t noted_combat_menu() { return g_notes.combat_menu; }
uint32_t noted_combat_menu_items() { return g_notes.combat_menu_items; }
const CombatMenuBox& combat_menu_box() { return g_notes.box; }
const CombatMenuBox& combat_menu_box_debug() { return g_notes.overlay_box; }
void clear_combat_menu_box() { g_notes.box = {}; }
// Hands the measurement over once: a second call before the next morva_combat_menu_hint gets an
// empty box.
CombatMenuBox take_combat_menu_measurement() {
    const CombatMenuBox box = g_notes.description_box;
    g_notes.description_box = {};
    return box;
}

// The open menu as the combat screens lay it out: a menu window, its list first, then its frame
// pieces up to the bottom-left corner.
void morva_combat_menu_hint(uint8_t* rdram, recomp_context*) {
    const uint32_t m = game::mem_u32(rdram, game::mem::menus_open_widget);
    // The noted menu starts at 0, so without the zero test a closed menu would match a menu that
    // was not yet noted.
    if (m == 0 || m != g_notes.combat_menu || !game::mem::valid_game_pointer(m)) return;
    // Inverted limits: left stays above right until some piece has been counted, which the
    // fallback below tests.
    int32_t left = 10000, top = 10000, right = -10000, bottom = -10000;
    // Walks the window's widget pointers as consecutive words, both ends included, so it depends
    // on these fields staying adjacent. Pieces at x 20 with width 100 and x 110 with width 40 give
    // left 20 and right 150, a box 130 wide.
    for (uint32_t off = game::mem::menu_window::list; off <= game::mem::menu_window::bottom_left; off += 4) {
        Rect r;
        if (!widget_rect(rdram, game::mem_u32(rdram, m + off), r) || r.w == 0 || r.h == 0) continue;
        left = std::min(left, r.x), top = std::min(top, r.y);
        right = std::max(right, r.x + r.w), bottom = std::max(bottom, r.y + r.h);
    }
    const uint32_t list = game::mem_u32(rdram, m + game::mem::menu_window::list);
    Rect lr;
    const bool list_ok = widget_rect(rdram, list, lr);
    // No piece had a valid pointer and a size, so the list's clip limits stand in; they are edges,
    // not sizes, and need no position added.
    if (left > right && list_ok) {
        left = lr.x, top = lr.y;
        right = recomp::mem_s16(rdram, list + game::mem::widget::clip_right), bottom = recomp::mem_s16(rdram, list + game::mem::widget::clip_bottom);
    }
    // An empty area leaves the earlier boxes as they were.
    if (left >= right || top >= bottom) return;
    CombatMenuBox box{true, left, top, right - left, bottom - top};
    g_notes.box = box;
    g_notes.overlay_box = box;
    g_notes.description_box = box;
    // Prints the first box and then just changes; logged_any tells a box not yet printed from one
    // equal to the default.
    if (g_notes.hint_log.set() && (!g_notes.logged_any || !(g_notes.logged == box))) {
        g_notes.logged_any = true;
        g_notes.logged = box;
        std::fprintf(stderr, "combat menu (%s): box x %d y %d w %d h %d; list", g_notes.combat_menu_items ? "items" : "spells",
                     box.x, box.y, box.width, box.height);
        if (list_ok)
            std::fprintf(stderr, " x %d y %d to %d %d", lr.x, lr.y, recomp::mem_s16(rdram, list + game::mem::widget::clip_right),
                         recomp::mem_s16(rdram, list + game::mem::widget::clip_bottom));
        std::fputc('\n', stderr);
    }
}

void morva_note_panel_screen(uint8_t*, recomp_context* ctx) { g_notes.panel_screen = recomp::gpr32(ctx, reg::s3); }
void morva_note_screen_widget(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t w = recomp::gpr32(ctx, reg::s0);
    // Any other widget leaves the last noted one in place, so the address can outlast the screen
    // it came from.
    if (game::mem::valid_game_pointer(w) && game::mem_u32(rdram, w) == game::mem::merchant_vtable) g_notes.screen_widget = w;
}
uint32_t noted_panel_screen() { return g_notes.panel_screen; }
uint32_t noted_screen_widget() { return g_notes.screen_widget; }

// Gives 0 for no prompt, 1 for a message box without choices, and 2 when its choice list has at
// least one entry. The pointers are followed from root to window to parts, each tested before it
// is read; a break before the background means 0, a break in the choices means 1.
uint32_t field_prompt_kind(uint8_t* rdram) {
    const uint8_t mode = recomp::mem_u8(rdram, game::mem::game_mode);
    if ((mode != 1 && mode != 12) || game::mem::valid_game_pointer(game::mem_u32(rdram, game::mem::title_screen_word))) return 0;
    uint32_t r = game::mem_u32(rdram, game::mem::field_prompt_root);
    if (!game::mem::valid_game_pointer(r)) return 0;
    r = game::mem_u32(rdram, r + game::mem::menu_builder::window);
    if (!game::mem::valid_game_pointer(r)) return 0;
    const uint32_t t = game::mem_u32(rdram, r + game::mem::widget::class_data);
    if (!game::mem::valid_game_pointer(t)) return 0;
    if (!game::mem::valid_game_pointer(game::mem_u32(rdram, t + game::mem::message_box_parts::background))) return 0;
    const uint32_t u = game::mem_u32(rdram, t + game::mem::message_box_parts::choices);
    if (!game::mem::valid_game_pointer(u)) return 1;
    const uint32_t v = game::mem_u32(rdram, u + game::mem::widget::class_data);
    if (!game::mem::valid_game_pointer(v)) return 1;
    return recomp::mem_u16(rdram, v + game::mem::list_data::count) != 0 ? 2 : 1;
}

// At the close handler's site s0 holds the page record and s2 the menu widget (the handler's a1).
uint32_t morva_menu_back(uint8_t* rdram, recomp_context* ctx) {
    // Both registers are read before the first game call, which may change them; GameCalls puts
    // them back when the hook returns.
    const uint32_t record = recomp::gpr32(ctx, reg::s0), widget = recomp::gpr32(ctx, reg::s2);
    if (!game::mem::valid_game_pointer(record) || recomp::mem_u8(rdram, record + game::mem::title_screen::page_record::number) != 1) return 0;
    GameCalls calls(rdram, ctx);
    calls(game::fn::TitleShowLogo, {widget});
    if (game::mem::valid_game_pointer(widget)) {
        game::mem_u32(rdram, widget + game::mem::title_screen::frame_current) = 0;
        recomp::mem_u8(rdram, widget + game::mem::title_screen::alpha_outgoing) = 255;
        if (game::mem_u32(rdram, record + game::mem::title_screen::page_record::outgoing) != 0) calls(game::fn::WidgetSetAlphaTree, {widget, 255});
    }
    return 1;
}

void morva_menu_rows_fix(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t widget = recomp::gpr32(ctx, reg::s4);
    if (!game::mem::valid_game_pointer(widget)) return;
    const uint32_t record = game::mem_u32(rdram, widget + game::mem::widget::class_data);
    if (!game::mem::valid_game_pointer(record)) return;
    // The second heading and the third entry move away; the third heading and the fourth entry close up.
    const uint32_t a = game::mem_u32(rdram, record + game::mem::options_window::heading2), b = game::mem_u32(rdram, record + game::mem::options_page::rows + 8);
    const uint32_t c = game::mem_u32(rdram, record + game::mem::options_window::heading3), d = game::mem_u32(rdram, record + game::mem::options_page::rows + 12);
    if (!game::mem::valid_game_pointer(a) || !game::mem::valid_game_pointer(b)) return;
    // The 16-bit x is sign-extended before it becomes an argument word, so -4 is passed as
    // 0xFFFFFFFC.
    auto xs = [&](uint32_t w) { return static_cast<uint32_t>(static_cast<int32_t>(recomp::mem_s16(rdram, w + game::mem::widget::x))); };
    auto ys = [&](uint32_t w) { return static_cast<int32_t>(recomp::mem_s16(rdram, w + game::mem::widget::y)); };
    // Taken before any row moves, because the second heading is about to go down by 600. With
    // headings at y 80 and 120 the gap is 40, so the third heading lands on 80 and an entry at 140
    // on 100. Positions are read live, so a second run on the same layout would move the rows
    // again.
    const int32_t dy = game::mem::valid_game_pointer(c) ? ys(c) - ys(a) : 0;
    GameCalls calls(rdram, ctx);
    for (uint32_t w : {a, b}) calls(game::fn::WidgetSetPosition, {w, xs(w), static_cast<uint32_t>(ys(w) + 600)});
    for (uint32_t w : {c, d})
        if (game::mem::valid_game_pointer(w)) calls(game::fn::WidgetSetPosition, {w, xs(w), static_cast<uint32_t>(ys(w) - dy)});
}

}  // namespace morva
