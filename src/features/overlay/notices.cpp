// The last piece of the overlay pass: the checks that must see every frame (the pause menu's
// quit entry, the game-place trail, bestiary, statistics, shop stock), then the notices over
// the game: the achievement plate at the top right and the toast centred at the top.
#include <algorithm>
#include <cmath>

#include "achievements/achievements.h"
#include "fixes/fixes.h"
#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "gfx/gfx.h"
#include "overlay/overlay.h"
#include "recomp/memory.h"
#include "saves/pak.h"
#include "saves/saves.h"
#include "memory/memory.h"

namespace morva {
namespace {

namespace fe = front_end;
using recomp::mem_u16;
using recomp::mem_u32;

// Runs the per-frame checks first and draws last: draw_notices settles the quit entry, updates the
// place trail, calls the hooks held here, and only then lets the toast extend the display list.
// The checks get no cursor, so an absent toast never stops them. The achievement plate is a
// separate entry point with its own alpha and layout helpers. Both notices hand back the cursor
// they were given when they have nothing to show or START is held.
NoticeChecks nt_g_checks;
const OverlayServices& nt_sv() { return overlay_services(); }
bool nt_start_held() { return nt_sv().input.start_held && nt_sv().input.start_held(); }

// Moving the highlight off the quit entry gives up a pending "Really Quit?".
void nt_keep_quit_entry(uint8_t* rdram) {
    const fe::QuitEntry q = fe::quit_entry();
    if (q.list == 0) return;
    // Tested before anything is read through q.list: without a valid main window the remembered
    // list address is dropped, not followed.
    if (!game::mem::valid_game_pointer(mem_u32(rdram, game::mem::smode_main_window))) {
        fe::forget_quit_entry();
        return;
    }
    if (!fe::quit_confirmation_pending()) return;
    const uint32_t data = mem_u32(rdram, q.list + game::mem::widget::class_data);
    if (!game::mem::valid_game_pointer(data)) return;
    // The entry's text is put back together with the cancel, so the wording and the pending state
    // change in the same frame.
    if (static_cast<int32_t>(mem_u16(rdram, data + game::mem::list_data::highlight)) != q.index) {
        fe::cancel_quit_confirmation();
        set_quit_entry_text(rdram, "Quit to Title");
    }
}

uint32_t nt_draw_toast(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    const std::optional<Notice> n = current_notice();
    if (!n || n->text.empty() || n->ns_left <= 0) return cursor;
    if (!font_usable(rdram, mem_u32(rdram, game::mem::game_font_pointer)) || nt_start_held()) return cursor;
    // The shadow is black at seven eighths of the text's alpha, so both fade together: 255 gives
    // 223.
    const uint32_t a = toast_alpha(n->ns_left);
    return draw_font_text_line(rdram, ctx, cursor, n->text, false, 0.0f, 0.8f, (a * 7) >> 3, 0xF2E6C800u | a);
}

}  // namespace

NoticeChecks& notice_checks() { return nt_g_checks; }
void reset_notices() { nt_g_checks = {}; }

uint32_t toast_alpha(int64_t ns_left) {
    // Full until half a second remains, then linear to zero: 250 ms left gives 0.5, rounded to
    // 128. Negative time gives 0.
    const double f = std::min(2.0 * static_cast<double>(ns_left) / 1e9, 1.0);
    return static_cast<uint32_t>(std::lround(255.0 * std::max(f, 0.0)));
}

uint32_t plate_alpha(double t) {
    // The smaller of two ramps wins: t = 0.125 gives 128, 0.25 to 4.5 gives 255, 4.75 gives 128
    // again, and from 5 on it is 0.
    return static_cast<uint32_t>(std::lround(255.0 * std::clamp(std::min(4.0 * t, 2.0 * (5.0 - t)), 0.0, 1.0)));
}

float plate_left(float description_width, float title_width) {
    // The wider text plus 60.6 units for medal and margins, measured back from the right edge at
    // 314. A width of 100 puts the left edge at 153.4; below 69.4 the 130 minimum holds it at 184.
    const float f = std::max(description_width, title_width) + 32.933334f + 6.0f + 21.666666f;
    return 314.0f - std::max(f, 130.0f);
}

uint32_t draw_achievement_plate(uint8_t* rdram, recomp_context* ctx, uint32_t cursor,
                                const achievements::AchievementNotice& notice, int32_t opacity) {
    const uint32_t font = mem_u32(rdram, game::mem::game_font_pointer);
    if (nt_start_held() || !font_usable(rdram, font) || opacity <= 0) return cursor;
    // The fade follows the notice's own start, rounded: in a quarter second, out over the
    // last half of its five.
    const achievements::AchievementState& st = achievements::achievement_state();
    // While a notice is showing, opacity only decides whether to draw at all. Otherwise it is the
    // alpha itself, capped at 255 because a larger value would spill into the colour bytes above
    // it.
    const int32_t alpha = st.notice_showing ? static_cast<int32_t>(plate_alpha(
                                                  static_cast<double>(pak::now_ns() - st.notice_start) / 1e9))
                                            : std::min(opacity, 255);
    if (alpha <= 0) return cursor;
    const float sx = static_cast<float>(fe::screen_width(rdram)) / 320.0f;
    const float sy = static_cast<float>(fe::screen_height(rdram)) / 240.0f;
    const float wd = fe::measure_game_text(rdram, ctx, font, notice.title, 0.72f);
    const float wt = fe::measure_game_text(rdram, ctx, font, notice.heading, 0.5f);
    const float L = plate_left(wd, wt);
    // Starts lower while the FPS counter is on, leaving the top line to it.
    const float T = nt_sv().settings.fps_counter && nt_sv().settings.fps_counter() ? 20.0f : 5.0f;
    const FixesSettings f = fixes_settings();
    const bool right = f.aspect_mode != 0 && f.hud_at_edges;

    upload_ui_art(rdram);
    uint32_t c = edge_prologue(rdram, cursor, right);
    c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | static_cast<uint32_t>(alpha));
    c = fe::draw_plate(rdram, c, "tp_cap_l_plate", L, 314.0f, T, 26.0f, sx, sy);
    const uint32_t variant = nt_sv().settings.rom_patch ? nt_sv().settings.rom_patch() : 0;
    const std::string medal = achievements::achievement_medal_name(notice.label, variant);
    c = fe::draw_named_art_sized(rdram, c, medal.c_str(), L + 9.1f, T + 4.333333f, 17.333334f, 17.333334f, sx, sy);
    c = fe::game_call_at(rdram, ctx, game::fn::BeginImageDrawing, {c, 6, fe::screen_width(rdram), fe::screen_height(rdram)});
    // Both commands are appended in either mode; only their operands depend on the edge setting,
    // which must match the one given to edge_prologue.
    game::append_command(rdram, c, 0x64000006, right ? 0x00400400u : 0u);
    game::append_command(rdram, c, right ? 0xFB000000u : 0u, right ? 0xFB000000u : 0u);
    const float tx = L + 32.933334f + 2.0f;
    c = fe::draw_game_text(rdram, ctx, c, notice.heading, tx, T + 6.5f, 0.5f, 0xE8C060, alpha, false, false);
    c = fe::draw_game_text(rdram, ctx, c, notice.title, tx, T + 12.5f, 0.72f, 0xF2E6C8, alpha, false, false);
    c = edge_epilogue(rdram, c);
    return fe::game_call_at(rdram, ctx, game::fn::BeginImageDrawing, {c, 6, fe::screen_width(rdram), fe::screen_height(rdram)});
}

uint32_t draw_notices(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    // Comes before the toast is read, as does the trail, whose watchdog message can become this
    // frame's toast.
    nt_keep_quit_entry(rdram);
    track_game_place(rdram);
    // The achievements are watched by the pass just before this piece, with their plate.
    if (nt_g_checks.bestiary_table) nt_g_checks.bestiary_table(rdram, ctx);
    if (nt_g_checks.check_party_stats) nt_g_checks.check_party_stats(rdram, ctx);
    if (nt_g_checks.better_shops_stock) nt_g_checks.better_shops_stock(rdram);
    return nt_draw_toast(rdram, ctx, cursor);
}

}  // namespace morva
