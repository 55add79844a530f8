// Where the overlay meets the front end: the kit draws the overlay's built-in pictures, and the
// options slot of the pass runs the title's native screens every frame, hiding the game's
// title list while one of them is up.
#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "overlay/overlay.h"
#include "recomp/memory.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace morva {
namespace {

namespace fe = front_end;

// Returns false for an index outside the table and leaves both outputs unwritten, so the caller
// must test the result before reading them.
bool art_size(int index, float* width, float* height) {
    if (index < 0 || index >= ui_art_count) return false;
    const UiArt& art = ui_art(index);
    *width = art.width;
    *height = art.height;
    return true;
}

// Refuses the same indexes as art_size, handing the cursor back unchanged. The upload stands
// before the draw because the draw commands need the pictures in rdram.
uint32_t draw_uploaded(uint8_t* rdram, uint32_t cursor, int index, float x, float y, float sx, float sy) {
    if (index < 0 || index >= ui_art_count) return cursor;
    upload_ui_art(rdram);
    return draw_ui_art(rdram, cursor, index, x, y, sx, sy);
}

void set_title_list_alpha(uint8_t* rdram, recomp_context* ctx, uint32_t widget, uint32_t alpha) {
    fe::game_call_at(rdram, ctx, game::fn::WidgetSetAlphaTree, {widget, alpha});
}

}  // namespace

fe::UiArtTable overlay_ui_art_table() {
    fe::UiArtTable t;
    t.find = find_ui_art;
    t.size = art_size;
    t.draw = draw_uploaded;
    t.ink_width = ui_art_ink_width;
    return t;
}

// Each step takes the cursor the step before it returned, so no result in this chain may be
// dropped.
uint32_t draw_title_screens(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    OverlayState& s = overlay_state();
    uint32_t c = fe::run_title_controls(rdram, ctx, cursor);

    const bool any_open = fe::title_controls().open || fe::display_screen().open || fe::updates_screen().open ||
                          fe::achievements_screen().open;
    const bool title_up = game::mem::valid_game_pointer(recomp::mem_u32(rdram, game::mem::title_screen_word));
    const uint32_t list = title_menu();
    // Alpha 0 is written again on every frame a screen is up. title_list_hidden records that there
    // is something to undo.
    if (any_open && title_up && game::mem::valid_game_pointer(list)) {
        set_title_list_alpha(rdram, ctx, list, 0);
        s.title_list_hidden = true;
    } else if (!any_open && s.title_list_hidden) {
        // The list is touched only while both pointers are valid. The flag is cleared even when
        // the title has gone, so a later title's list is not written to on account of this one.
        if (title_up && game::mem::valid_game_pointer(list)) set_title_list_alpha(rdram, ctx, list, 255);
        s.title_list_hidden = false;
    }

    c = fe::draw_title_achievements(rdram, ctx, c);
    c = fe::draw_updates_screen(rdram, ctx, c);
    c = fe::draw_display_screen(rdram, ctx, c);
    return fe::draw_fair_play_screen(rdram, ctx, c);
}

}  // namespace morva
