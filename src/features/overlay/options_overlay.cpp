// The options overlay: the edition's settings pages opened from the game's system menu, drawn
// over the faded-out game menu, read from pad, mouse and keyboard, and closed again with the
// game's menu and input handed back. The same slot first runs the title's own screens.
#include <algorithm>
#include <cmath>

#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "gfx/gfx.h"
#include "overlay/overlay.h"
#include "recomp/memory.h"
#include "saves/saves.h"
#include "memory/memory.h"
#include "memory/records/controller.h"
#include "memory/records/screens.h"
#include "memory/records/widgets.h"

namespace morva {
namespace {

namespace fe = front_end;
using recomp::mem_u32;
namespace button = game::mem::button;

// Each frame runs the title's screens, then stops unless the settings record is open. An open
// overlay is checked against the live game menu, turns pad and stick into held, new and repeated
// buttons, and gives them to the achievements page, the controls page or the row list. The in-game
// settings record holds page, fade and last buttons; oo_g_extra holds closing, repeat count, pulse
// and the per-page positions. Leaving the row list takes several frames: closing is set, the fade
// runs to zero, and close_options_overlay runs once the buttons are released.
constexpr uint32_t oo_kMove = 1851, oo_kChange = 1856, oo_kBack = 1857;

OptionsOverlay oo_g_extra;
OptionsPieces oo_g_options_pieces;

const OverlayServices& oo_sv() { return overlay_services(); }

std::vector<fe::SettingRow> oo_rows_for(int page) {
    return oo_g_options_pieces.build_rows ? oo_g_options_pieces.build_rows(page) : fe::build_option_rows(page);
}

void oo_set_window_alpha(uint8_t* rdram, recomp_context* ctx, uint32_t window, int alpha) {
    // The menu gets the complement of the overlay's fade: at 60 it is set to 195, at 255 it is
    // invisible.
    fe::game_call_at(rdram, ctx, game::fn::WidgetSetAlphaTree, {window, static_cast<uint32_t>(255 - alpha)});
}

uint32_t oo_art(uint8_t* rdram, uint32_t c, int index, float x, float y, float sx, float sy) {
    // A picture that was not found comes in as a negative index and adds nothing to the list.
    if (index < 0) return c;
    return draw_ui_art(rdram, c, index, x, y, sx, sy);
}

// The row's value picture: the nearest choice, or the on/off picture.
const char* oo_value_picture(const fe::SettingRow& row) {
    // A choice row is one with no value pointer. Incomplete choice data gives null, which the
    // caller treats as no picture.
    if (!row.value && row.choices) {
        const fe::SettingChoices& ch = *row.choices;
        if (!ch.current || !ch.values || !ch.labels || ch.count <= 0) return nullptr;
        return ch.labels[fe::nearest_choice(ch.values, ch.count, *ch.current)];
    }
    // read_on takes precedence over the stored value and may be handed a null one; a row with
    // neither reads as off.
    bool on = false;
    if (row.read_on)
        on = row.read_on(row.value);
    else if (row.value)
        on = *row.value;
    return on ? row.on_label : row.off_label;
}

uint32_t oo_pulse_colour(uint32_t pulse) {
    // A triangle wave over 40 frames: step 0 gives 0x442A22, step 20 the peak 0x978DBF, then back
    // down. The result is plain RGB; the caller shifts it up to add alpha.
    const uint32_t g = pulse % 40;
    const float q = static_cast<float>(g < 20 ? g : 40 - g) / 20.0f;
    auto ch = [&](float base, float span) { return static_cast<uint32_t>(std::lround(base + span * q)); };
    return ch(68, 83) << 16 | ch(42, 99) << 8 | ch(34, 157);
}

float oo_round_px(float v) { return std::round(v); }

}  // namespace

OptionsOverlay& options_overlay() { return oo_g_extra; }
OptionsPieces& options_pieces() { return oo_g_options_pieces; }

void close_options_overlay() {
    fe::InGameSettingsState& s = fe::ingame_settings();
    // Carried across the wipe so the achievements list reopens where it was. The row pages'
    // positions and the pointer serial lie in oo_g_extra and are not touched here.
    const int32_t scroll = s.achievements_scroll, selected = s.achievements_selected;
    s = {};
    s.achievements_scroll = scroll;
    s.achievements_selected = selected;
    oo_g_extra.closing = false;
    oo_g_extra.held_frames = 0;
    oo_g_extra.pulse = 0;
    if (oo_sv().input.set_game_input_blocked) oo_sv().input.set_game_input_blocked(false);
}

// Unlike closing, this also forgets the per-page positions and the installed pieces, and leaves
// the settings record and the input block alone.
void reset_options_overlay() {
    oo_g_extra = {};
    oo_g_options_pieces = {};
}

uint32_t draw_options_overlay(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    // 1 to 3: the title's screens, the title list hidden under them, the fair-play rules.
    uint32_t c = draw_title_screens(rdram, ctx, cursor);
    fe::InGameSettingsState& s = fe::ingame_settings();
    OptionsOverlay& o = oo_g_extra;
    if (!s.open) return c;

    // 5. The game menu must still be the one the overlay was opened from.
    const uint32_t root = mem_u32(rdram, game::mem::smode_main_window);
    bool valid = game::mem::valid_game_pointer(root);
    if (valid) {
        const uint32_t data = mem_u32(rdram, root + game::mem::widget::class_data);
        // Each address is checked before it is read through, and the && order keeps it so. A
        // mismatch means the stored window no longer belongs to this menu, so the overlay closes
        // at once without fading it.
        valid = game::mem::valid_game_pointer(data) && mem_u32(rdram, data + game::mem::system_menu::page_record::main) == s.menu_s2 && game::mem::valid_game_pointer(s.menu_s0) &&
                mem_u32(rdram, s.menu_s0 + game::mem::widget::left_callback) == s.menu_word;
    }
    if (!valid) {
        close_options_overlay();
        return c;
    }

    // 6. Input.
    uint16_t b16 = 0;
    float stick_x = 0, stick_y = 0;
    if (oo_sv().input.last_sample) oo_sv().input.last_sample(&b16, &stick_x, &stick_y);
    uint32_t buttons = b16;
    if (stick_y > 0.5f) buttons |= button::up;
    if (stick_y < -0.5f) buttons |= button::down;
    if (stick_x < -0.5f) buttons |= button::left;
    if (stick_x > 0.5f) buttons |= button::right;
    // A previous value of -1 becomes all bits set, so nothing counts as newly pressed. It stays -1
    // while A is down, which keeps an A press already under way from acting on a row.
    const uint32_t last = static_cast<uint32_t>(s.previous);
    const uint32_t newly = buttons & ~last;
    s.previous = s.previous == -1 && (buttons & button::a) ? -1 : static_cast<int32_t>(buttons);
    o.held_frames = buttons & button::dpad ? o.held_frames + 1 : 0;
    uint32_t repeat = newly;
    // The count covers the whole pad, so changing direction without letting go does not restart
    // it. Repeats come on held frames 30, 36, 42 and so on.
    if (o.held_frames >= 25 && o.held_frames % 6 == 0) repeat |= buttons & button::dpad;

    // 7. The achievements page takes over (and closes the overlay itself).
    if (s.page == 3) {
        if (!oo_g_options_pieces.achievements_page) {
            close_options_overlay();
            return c;
        }
        return oo_g_options_pieces.achievements_page(rdram, ctx, c, buttons, newly, repeat);
    }
    // 8. The controls page.
    if (s.page == 2) {
        fe::ControlsPageHost host{0, s.fade, o.closing, static_cast<int32_t>(o.pulse), s.menu_word};
        const fe::MenuInput input{buttons, newly, repeat};
        const bool done = fe::draw_controls_page(rdram, ctx, c, host, input);
        o.closing = host.closing;
        o.pulse = static_cast<uint32_t>(host.frame);
        // Closing has just reset the record, so the fade is written back only when the page stays
        // open; otherwise the old fade would land in the fresh record.
        if (done)
            close_options_overlay();
        else
            s.fade = host.fade;
        return c;
    }

    // 9. The rows of pages 0 and 1.
    const int page = s.page == 1 ? 1 : 0;
    const std::vector<fe::SettingRow> rows = oo_rows_for(page);
    const int n = static_cast<int>(rows.size());
    const int visible = std::min(n, 10);
    int& selected = o.selected[static_cast<std::size_t>(page)];
    int& scroll = o.scroll[static_cast<std::size_t>(page)];
    // The rows are built anew each frame and their number may change, so kept positions are fitted
    // again. With 13 rows, 10 are visible and scroll can reach 3; an empty list leaves both at 0.
    selected = std::max(0, std::min(selected, n - 1));
    scroll = scroll > n - visible ? n - visible : std::max(scroll, 0);

    // Input counts only at full fade, so presses during either fade are ignored. A nonempty list
    // also keeps the modulo and the row lookup below defined.
    if (!o.closing && s.fade == 255 && n > 0) {
        // 10. The pointer.
        float px = 0, py = 0;
        int serial = 0;
        // Only a changed serial moves the highlight; a resting pointer would otherwise pull it
        // back after every pad move.
        if (oo_sv().input.pointer_position && oo_sv().input.pointer_position(&px, &py, &serial) && serial != o.last_pointer_serial) {
            o.last_pointer_serial = serial;
            if (px >= 68.0f && px <= 290.0f) {
                // Rows are 14 units high and start 2 above their pictures: y 80 gives row 2, and
                // anything under 52 gives a negative row, which is refused.
                const float row = std::floor((py - 54.0f + 2.0f) / 14.0f);
                if (row >= 0.0f && row < static_cast<float>(visible) && static_cast<int>(row) + scroll != selected) {
                    selected = static_cast<int>(row) + scroll;
                    fe::play_game_sound(rdram, ctx, oo_kMove, 30);
                }
            }
        }
        // 11. The buttons.
        if (repeat & button::up) {
            // Adding n first keeps the remainder from going negative: up from row 0 of 13 lands on
            // 12.
            selected = (selected + n - 1) % n;
            fe::play_game_sound(rdram, ctx, oo_kMove, 30);
        }
        if (repeat & button::down) {
            selected = (selected + 1) % n;
            fe::play_game_sound(rdram, ctx, oo_kMove, 30);
        }
        // Looked up after the moves, so a press in the same frame acts on the row now highlighted.
        const fe::SettingRow& row = rows[static_cast<std::size_t>(selected)];
        if (!row.action) {
            // A steps forward once per press, while left and right also repeat; left wins if both
            // are held.
            const int delta = newly & button::a ? 1 : repeat & button::left ? -1 : repeat & button::right ? 1 : 0;
            if (delta != 0) {
                if (oo_g_options_pieces.change_row)
                    oo_g_options_pieces.change_row(rdram, row, delta);
                else
                    fe::change_option(rdram, row, delta);
                fe::play_game_sound(rdram, ctx, oo_kChange, 60);
            }
        } else if (newly & button::a) {
            row.action(rdram, ctx);
        }
        if (newly & (button::b | button::start)) {
            o.closing = true;
            fe::play_game_sound(rdram, ctx, oo_kBack, 60);
        }
    }
    // 12. Scroll follows the selection.
    if (selected < scroll) scroll = selected;
    if (selected >= scroll + visible) scroll = selected - visible + 1;

    // 13. Fade, the game's menu faded the other way.
    s.fade = std::clamp(s.fade + (o.closing ? -60 : 60), 0, 255);
    // Must come before the return below, so that the frame reaching fade 0 gives the game's menu
    // its full alpha back.
    oo_set_window_alpha(rdram, ctx, s.menu_word, s.fade);
    // 14. Closed once invisible and every button is let go.
    if (o.closing && s.fade == 0) {
        // Until everything is released, stick directions included, the record stays open and input
        // stays blocked, so the press that closed the overlay does not carry into the game's menu.
        if (buttons == 0) close_options_overlay();
        return c;
    }

    // 15. Drawing.
    const float sx = static_cast<float>(fe::screen_width(rdram)) / 320.0f;
    const float sy = static_cast<float>(fe::screen_height(rdram)) / 240.0f;
    const uint32_t A = static_cast<uint32_t>(s.fade);
    upload_ui_art(rdram);
    o.pulse++;
    c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | A);
    if (page == 1) {
        const int t = find_ui_art_literal("rc_title_display");
        if (t >= 0) c = oo_art(rdram, c, t, (181.0f - ui_art(t).width / 2.0f) * sx, 23.0f * sy, sx, sy);
    } else {
        const int l = find_ui_art_literal("rc_title_l"), r = find_ui_art_literal("rc_title_r");
        if (l >= 0 && r >= 0) {
            // The two halves meet at x 181, the centre the single title of page 1 uses, and are
            // drawn only as a pair.
            c = oo_art(rdram, c, l, (181.0f - ui_art(l).width) * sx, 23.0f * sy, sx, sy);
            c = oo_art(rdram, c, r, 181.0f * sx, 23.0f * sy, sx, sy);
        }
    }
    // The clamp and the follow step keep scroll at or below n - visible, so i stays inside rows.
    for (int i = scroll; i < scroll + visible; i++) {
        const fe::SettingRow& row = rows[static_cast<std::size_t>(i)];
        const float y = 54.0f + 14.0f * static_cast<float>(i - scroll);
        const uint32_t colour = i == selected ? oo_pulse_colour(o.pulse) : 0x825050u;
        c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | A);
        game::append_command(rdram, c, 0xFA000000, colour << 8 | A);
        c = oo_art(rdram, c, find_ui_art_literal(row.label), 76.0f * sx, y * sy, sx, sy);
        // An action row shows a value only if it can report one through read_on.
        if (!row.action || row.read_on) {
            const char* value = oo_value_picture(row);
            const int v = value ? find_ui_art_literal(value) : -1;
            // Right-aligned at x 286 by the picture's ink width, so empty space at its side does
            // not shift it.
            if (v >= 0) c = oo_art(rdram, c, v, (286.0f - static_cast<float>(ui_art_ink_width(v))) * sx, y * sy, sx, sy);
        }
    }
    const int bar = find_ui_art_literal("ach_bar");
    // At least 11 rows also means n - visible is at least 1, which the division for the thumb's
    // position needs.
    if (n >= 11 && bar >= 0) {
        const float bw = ui_art(bar).width, bh = ui_art(bar).height;
        c = emit_sprite_mode(rdram, c, 0xC8B494u << 8 | (A * 7 / 8));
        // One bar picture serves as track and thumb: dividing by its own size stretches it to
        // exactly 2 by 136 units.
        c = oo_art(rdram, c, bar, 292.0f * sx, 55.0f * sy, 2.0f / bw * sx, 136.0f / bh * sy);
        c = emit_sprite_mode(rdram, c, 0x825050u << 8 | A);
        const float t = thumb_length(n);
        // Scroll is spread over the track's free length. With 13 rows the thumb is about 104.6
        // long, and scroll 3 puts its top near 86.4, so it ends at 191 with the track.
        const float top = 55.0f + static_cast<float>(scroll) * (136.0f - t) / static_cast<float>(n - visible);
        c = oo_art(rdram, c, bar, 292.0f * sx, top * sy, 2.0f / bw * sx, t / bh * sy);
    }
    const int change = find_ui_art_literal("rc_hint_change"), back = find_ui_art_literal("rc_hint_back");
    if (change >= 0 && back >= 0) {
        c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | A);
        const float wc = static_cast<float>(ui_art_ink_width(change)), wb = static_cast<float>(ui_art_ink_width(back));
        // Centres both hints and the 24 units between them on x 181. Ink widths of 60 and 40 give
        // 126.5 for the first and 201.5 for the second, which ends at 235.5.
        const float x0 = 181.0f - 0.85f * (wc + wb) / 2.0f - 12.0f;
        const float y0 = hints_top(visible);
        // The added 0.075 of the height is half of what the 0.85 scale removes, keeping the
        // smaller picture centred in its full-size line.
        c = oo_art(rdram, c, change, oo_round_px(x0 * sx), oo_round_px((y0 + ui_art(change).height * 0.075f) * sy), 0.85f * sx,
                0.85f * sy);
        c = oo_art(rdram, c, back, oo_round_px((x0 + 0.85f * wc + 24.0f) * sx),
                oo_round_px((y0 + ui_art(back).height * 0.075f) * sy), 0.85f * sx, 0.85f * sy);
    }
    return c;
}

// The 136-unit track times the visible share, 10 of rows; from 170 rows on the minimum of 8
// applies. It is meant for lists longer than 10, since fewer rows would give a thumb longer than
// the track.
float thumb_length(int rows) { return std::max(1360.0f / static_cast<float>(rows), 8.0f); }
// Follows the row layout of the drawing loop, 54 plus 14 per row, with a gap of 6: ten visible
// rows give 200.
float hints_top(int visible) { return 54.0f + 14.0f * static_cast<float>(visible) + 6.0f; }

}  // namespace morva
