// The conversation box's button prompt (continue, choose or stop) with the skip prompt beside
// it, the box's band recorded every frame, and the notice when skipping starts.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "gfx/gfx.h"
#include "overlay/overlay.h"
#include "recomp/memory.h"
#include "saves/saves.h"
#include "video/video.h"
#include "memory/memory.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"

namespace morva {
namespace {

using recomp::mem_u16;
using recomp::mem_u32;
using recomp::mem_u8;

// Calls since the last reset, also stored as the dialogue band's frame number.
int g_calls = 0;
bool g_was_skipping = false;
int g_log_calls = 0;

bool dialogue_log() {
    // Read once for the whole run; reset_conversation_prompts doesn't make it look again.
    static const bool on = std::getenv("MORVA_DIALOGUE_LOG") != nullptr;
    return on;
}

float round_half_away(float v) { return std::round(v); }

}  // namespace

int conversation_call_count() { return g_calls; }

void reset_conversation_prompts() {
    g_calls = 0;
    g_was_skipping = false;
    g_log_calls = 0;
}

// Records the box's band and, when the prompts may show, appends their commands. The returned
// cursor equals the given one when nothing is drawn.
uint32_t draw_conversation_prompts(uint8_t* rdram, recomp_context*, uint32_t cursor) {
    const OverlayServices& sh = overlay_services();
    const bool skipping = sh.input.conversation_skipping && sh.input.conversation_skipping();
    // Shown only on the change from not skipping to skipping. It comes before the early returns,
    // so it works without a box on screen.
    if (skipping && !g_was_skipping) show_toast("Skipping the conversation: Start stops", 2500);
    g_was_skipping = skipping;

    const uint8_t mode = mem_u8(rdram, game::mem::game_mode);
    const uint32_t box = mem_u32(rdram, game::mem::message_box_word);
    // Each pointer is checked before the next is read through it; a break anywhere carries 0 down
    // to back, which the test below rejects.
    const uint32_t window = game::mem::valid_game_pointer(box) ? mem_u32(rdram, box + game::mem::menu_builder::window) : 0;
    const uint32_t content = game::mem::valid_game_pointer(window) ? mem_u32(rdram, window + game::mem::widget::class_data) : 0;
    const uint32_t back = game::mem::valid_game_pointer(content) ? mem_u32(rdram, content + game::mem::message_box_parts::background) : 0;
    if ((mode != 12 && mode != 1) || game::mem::valid_game_pointer(mem_u32(rdram, game::mem::title_screen_word)) || !game::mem::valid_game_pointer(back)) {
        // The count still advances without a box, but the band's edges are left alone.
        dialogue_band().frame = static_cast<uint32_t>(++g_calls);
        return cursor;
    }

    const uint32_t answers = dialogue_answer_count(rdram, content);
    const uint8_t alpha = mem_u8(rdram, back + game::mem::widget::alpha);
    DialogueBand& band = dialogue_band();
    // The band is recorded under the count before this call, and only then moved on to the new
    // one.
    band.frame = static_cast<uint32_t>(g_calls);
    record_dialogue_band(rdram, back);
    band.frame = static_cast<uint32_t>(++g_calls);

    const bool prompts = !sh.settings.graphics_flag || sh.settings.graphics_flag("button_prompts");
    // Tested after the recording, so hidden prompts don't stop the band from being kept up to
    // date.
    if (field_hud_state().scroll_hold > 0 || (sh.input.start_held && sh.input.start_held()) || !prompts) return cursor;
    if (dialogue_log() && g_log_calls++ % 30 == 0) {
        std::printf("Dialogue: band %.0f,%.0f to %.0f,%.0f alpha %u, %d answers\n", band.left, band.top, band.right,
                    band.bottom, alpha, static_cast<int>(answers));
        std::fflush(stdout);
    }
    if (alpha < 0x80) return cursor;

    const int main = find_ui_art_literal(skipping ? "dlg_stop" : answers > 0 ? "dlg_choose" : "dlg_continue");
    if (main < 0) return cursor;
    // The skip prompt is offered only while there is nothing to choose and no skipping under way.
    const int skip = !skipping && answers == 0 ? find_ui_art_literal("dlg_skip") : -1;
    upload_ui_art(rdram);
    const float sx = static_cast<float>(mem_u16(rdram, game::mem::gfx_width)) / 320.0f;
    const float sy = static_cast<float>(mem_u16(rdram, game::mem::gfx_height)) / 240.0f;
    const float w = static_cast<float>(ui_art_ink_width(main));

    // All early returns lie above this, so the prologue is always matched by the epilogue at the
    // end.
    uint32_t c = edge_prologue(rdram, cursor, false);
    // Rectangles placed from the screen's centre, 160 design units left of it.
    game::append_command(rdram, c, 0x64000006, 0x00200200);
    game::append_command(rdram, c, 0xFD800000, 0xFD800000);
    c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | alpha);
    // Sets the right end 8 units inside the band: with its right at 300 and 60 units of ink, x is
    // 300 - 8 - 51 = 241 before scaling.
    const float x = round_half_away(sx * (band.right - 8.0f - 0.85f * w));
    // Drawing at 0.85 loses 15 percent of the height; half of that, 0.075, is added on top to keep
    // the picture centred in its full-size place.
    const float y = round_half_away((band.bottom - 13.0f) * sy + 0.075f * sy * static_cast<float>(ui_art(main).height));
    c = draw_ui_art(rdram, c, main, x, y, 0.85f * sx, 0.85f * sy);
    if (skip >= 0) {
        const float ws = static_cast<float>(ui_art_ink_width(skip));
        // Leaves 10 units between the prompts: with the main one at 241 and 40 units of ink, this
        // starts at 241 - 10 - 34 = 197.
        c = front_end::draw_ui_art_rounded(rdram, c, skip, (band.right - 8.0f - 0.85f * w - 10.0f - 0.85f * ws) * sx,
                                           (band.bottom - 13.0f) * sy, sx, sy);
    }
    return edge_epilogue(rdram, c);
}

}  // namespace morva
