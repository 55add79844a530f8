// The achievements screens: the title's (the four variants with a progress bar each, then one
// variant's medal list) and the achievements page of the in-game settings screen (the running
// variant's medals for the current save). The medals, bars and descriptions are drawn by the
// achievements' own drawing; this file holds the screens' state, input, fading and layout.
#include <algorithm>
#include <cmath>

#include "achievements/achievements.h"
#include "front_end_local.h"
#include "memory/memory.h"

namespace morva::front_end {

namespace achievements_screens_parts {

namespace ach = morva::achievements;

// Runs two fading list screens once per frame: the title's, with a page of variants and a page of
// medals, and the settings page for the running variant. Each pass builds the rows, takes input
// only while fully faded in, pulls the selection into range, steps the fade, then draws and
// returns the advanced cursor. Input changes only the stored state, so the drawing below it shows
// the result in the same frame. Closing is a flag that lets the fade run out; the state is reset
// and game input unblocked once no button is held.
constexpr const char* variant_names[variant_count] = {"Original", "Morva Patch", "Morva Plus", "Vantor Edition"};
// These counts feed the pointer test, the scrolling and the medal drawing alike, so a row that is
// drawn is also one that can be pointed at.
constexpr int title_rows = 7, page_rows = 12;

// The pointer serial last acted on: the title screen's pages share one, the page has its own.
int32_t g_title_serial = 0, g_page_serial = 0;

const FrontEndServices& sv() { return front_end_services(); }

// Patch numbers 1 to 3 are variant numbers as they stand; any other value, such as 4, falls back
// to variant 0, so the result can index the four names.
uint32_t running_variant() {
    const uint32_t patch = rom_patch();
    return patch >= 1 && patch <= 3 ? patch : 0;
}

// Builds a 0xRRGGBB colour from the pulse. Phase 0 gives 68, 42, 34, which is 0x442A22, the page's
// own dark text colour; phase 1 gives 151, 141, 191. Rounding comes before the shifts so that no
// channel spills into its neighbour.
uint32_t page_highlight(int32_t frame) {
    const float t = pulse_phase(frame);
    return (static_cast<uint32_t>(std::lround(68.0f + 83.0f * t)) << 16) |
           (static_cast<uint32_t>(std::lround(42.0f + 99.0f * t)) << 8) | static_cast<uint32_t>(std::lround(34.0f + 157.0f * t));
}

struct Counts {
    uint32_t earned = 0, shown = 0;
    // A variant with no rows shown gives an empty bar instead of a division by zero.
    float fraction() const { return shown == 0 ? 0.0f : static_cast<float>(earned) / static_cast<float>(shown); }
    std::string text() const { return std::to_string(earned) + " / " + std::to_string(shown); }
};
// The count comes back as two numbers in one word, earned in the low half and shown in the high
// half: 5 of 20 arrives as 0x0000001400000005.
Counts counts(const EarnedMap& earned, uint32_t variant) {
    const uint64_t both = ach::count_achievements(earned, variant);
    return {static_cast<uint32_t>(both & 0xFFFFFFFFu), static_cast<uint32_t>(both >> 32)};
}

// A pointer position that moved since the last one acted on, or nothing.
bool moved_pointer(int32_t& serial_seen, float& x, float& y) {
    int serial = 0;
    if (!sv().input.pointer_position || !sv().input.pointer_position(&x, &y, &serial) || serial == serial_seen) return false;
    // The serial is stored before the caller looks at the position, so a pointer resting outside
    // the list is used up once and does not pull the selection back after a button moves it.
    serial_seen = serial;
    return true;
}

// The selection of a scrolling list of `count` rows with `visible` shown: left and right move
// a screenful. With no rows nothing moves (and nothing divides by the count).
bool move_in_list(int32_t& selected, int32_t count, int visible, uint32_t repeat) {
    if (count <= 0) return false;
    bool moved = false;
    // Adding count before the remainder keeps the value from going negative: from row 0 of 20 this
    // gives 19, where -1 % 20 would stay -1.
    if (repeat & button::up) selected = (selected + count - 1) % count, moved = true;
    if (repeat & button::down) selected = (selected + 1) % count, moved = true;
    // Screenfuls stop at the ends instead of wrapping: with 20 rows and 7 visible, right from row
    // 16 gives row 19, not row 3.
    if (repeat & button::left) selected = std::max(selected - visible, 0), moved = true;
    if (repeat & button::right) selected = std::min(selected + visible, count - 1), moved = true;
    return moved;
}

// Scrolls by the least that shows the selection. With 7 visible and first at 0, selecting row 10
// makes first 4, so rows 4 to 10 show. An empty list puts both values back to 0, and a list that
// has become shorter first pulls the selection onto its last row.
void keep_in_view(int32_t& selected, int32_t& first, int32_t count, int visible) {
    selected = count <= 0 ? 0 : std::clamp(selected, 0, count - 1);
    if (selected < first) first = selected;
    if (selected >= first + visible) first = selected - (visible - 1);
}

// The two halves of the title picture meeting at `middle`, when both exist.
uint32_t draw_title_art(uint8_t* rdram, uint32_t cursor, float middle, float y, int32_t fade) {
    const UiArtTable& t = ui_art_table();
    if (!t.find || !t.draw || !t.size) return cursor;
    const int left = t.find("ach_title_l"), right = t.find("ach_title_r");
    float lw = 0, lh = 0, rw = 0, rh = 0;
    // Both halves must be found and measured before anything is emitted, so a lone half is not
    // drawn and the cursor comes back unchanged.
    if (left < 0 || right < 0 || !t.size(left, &lw, &lh) || !t.size(right, &rw, &rh)) return cursor;
    // Positions are in a 320 by 240 layout; these factors turn them into pixels of the current
    // screen.
    const float sx = static_cast<float>(screen_width(rdram)) / 320.0f, sy = static_cast<float>(screen_height(rdram)) / 240.0f;
    // The fade goes into the low byte below a white colour, and the clamp keeps it from reaching
    // the colour bits.
    cursor = emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | static_cast<uint32_t>(std::clamp(fade, 0, 255)));
    cursor = t.draw(rdram, cursor, left, (middle - lw) * sx, y * sy, sx, sy);
    return t.draw(rdram, cursor, right, middle * sx, y * sy, sx, sy);
}

std::string label_a() {
    return sv().input.keyboard_mode && sv().input.keyboard_mode() ? action_key_label(8) : std::string("A");
}
std::string label_b() {
    return sv().input.keyboard_mode && sv().input.keyboard_mode() ? action_key_label(9) : std::string("B");
}

// Replaces the whole state, the earned maps included, so references taken from it describe the old
// contents no longer. Callers return straight after this.
void close_title_screen() {
    achievements_screen() = AchievementsScreenState{};
    block_game_input(false);
}

// Page 0 chooses a variant and page 1 scrolls its medals. The count belongs to the medal list and
// plays no part on page 0. Nothing is drawn or closed here: the choices are left in the state for
// the caller.
void title_input(uint8_t* rdram, recomp_context* ctx, AchievementsScreenState& s, const MenuInput& in, int32_t count) {
    float px = 0, py = 0;
    // The pointer is asked first and the column tested second, so a move outside the panel still
    // uses up its serial.
    const bool moved = moved_pointer(g_title_serial, px, py) && px >= 44.0f && px <= 276.0f;
    if (s.page == 0) {
        if (moved) {
            // Each variant takes a band of 27 units from y 54, five above its name: y 100 gives 46
            // / 27, so row 1. The range is checked while the value is still a float, which keeps
            // positions above the panel out of the cast.
            const float row = std::floor((py - 54.0f) / 27.0f);
            if (row >= 0.0f && row <= 3.0f && static_cast<int32_t>(row) != s.variant) {
                s.variant = static_cast<int32_t>(row);
                play_game_sound(rdram, ctx, sound_move, 30);
            }
        }
        if (in.repeat & button::up) {
            // Three steps forward among four variants is one step back, without a negative
            // remainder.
            s.variant = (s.variant + 3) % 4;
            play_game_sound(rdram, ctx, sound_move, 30);
        }
        if (in.repeat & button::down) {
            s.variant = (s.variant + 1) % 4;
            play_game_sound(rdram, ctx, sound_move, 30);
        }
        // Opening starts the list at its top, as the old selection may belong to a variant with
        // other rows. A is tested first, so A and B pressed together open the page.
        if (in.pressed & button::a) {
            s.page = 1;
            s.selected = 0;
            s.first = 0;
            play_game_sound(rdram, ctx, sound_choose, 60);
        } else if (in.pressed & (button::b | button::start)) {
            s.closing = true;
            play_game_sound(rdram, ctx, sound_close, 60);
        }
        // Leaving here keeps the press that opened page 1 from being read again by the list below.
        return;
    }
    if (moved && count > 0) {
        const float offset = std::floor((py - 69.0f) / 9.6f);
        // Near the end fewer rows are on screen: with 20 rows and first at 15, the pointer can
        // reach 5 of the 7 places.
        const int32_t shown = std::min(count - s.first, title_rows);
        if (offset >= 0.0f && offset < static_cast<float>(shown) && s.first + static_cast<int32_t>(offset) != s.selected) {
            s.selected = s.first + static_cast<int32_t>(offset);
            play_game_sound(rdram, ctx, sound_move, 30);
        }
    }
    if (move_in_list(s.selected, count, title_rows, in.repeat)) play_game_sound(rdram, ctx, sound_move, 30);
    if (in.pressed & (button::b | button::start)) {
        // From the medal list B goes back to the variants; the screen itself closes from page 0.
        s.page = 0;
        play_game_sound(rdram, ctx, sound_close, 60);
    }
}

}  // namespace achievements_screens_parts

uint32_t draw_title_achievements(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    namespace ap = achievements_screens_parts;
    namespace ach = morva::achievements;
    AchievementsScreenState& s = achievements_screen();
    if (!s.open) return cursor;
    // Without a usable title screen there is nothing to fade over, so the screen is dropped at
    // once and game input released, whatever buttons are held.
    if (!game::mem::valid_game_pointer(recomp::mem_u32(rdram, game::mem::title_screen_word))) {
        ap::close_title_screen();
        return cursor;
    }
    const MenuInput in = read_menu_input(s.previous, s.hold);
    s.variant = std::clamp(s.variant, 0, variant_count - 1);
    const EarnedMap& earned = s.earned[static_cast<std::size_t>(s.variant)];
    std::vector<ach::AchievementRow> rows;
    ach::achievement_rows(rows, earned, static_cast<uint32_t>(s.variant));
    const int32_t count = static_cast<int32_t>(rows.size());
    // Input waits for the full fade, so the press that opened the screen cannot act on it halfway,
    // and a closing screen cannot be steered.
    if (!s.closing && s.fade == 255) ap::title_input(rdram, ctx, s, in, count);
    ap::keep_in_view(s.selected, s.first, count, ap::title_rows);

    // Signed: a fade-out below zero must read as faded, never wrap to a large value.
    s.fade = std::clamp(s.fade + (s.closing ? -60 : 60), 0, 255);
    // A fade of 60 a frame runs out in five frames: 195, 135, 75, 15, 0. The screen then stays,
    // invisible, until the buttons are up, so that the closing press does not reach the game
    // behind it.
    if (s.closing && s.fade == 0 && in.held == 0) {
        ap::close_title_screen();
        return cursor;
    }
    s.frame++;
    const int32_t a = s.fade;
    cursor = draw_panel_frame(rdram, ctx, cursor, 40.0f, 20.0f, 280.0f, 194.0f, a);
    cursor = ap::draw_title_art(rdram, cursor, 160.0f, 28.5f, a);
    const uint32_t highlight = static_cast<uint32_t>(highlight_pulse(s.frame));
    const uint32_t running = ap::running_variant();
    const float sx = static_cast<float>(screen_width(rdram)) / 320.0f, sy = static_cast<float>(screen_height(rdram)) / 240.0f;
    if (s.page == 0) {
        for (int i = 0; i < variant_count; i++) {
            const float y = 59.0f + 27.0f * static_cast<float>(i);
            const ap::Counts c = ap::counts(s.earned[static_cast<std::size_t>(i)], static_cast<uint32_t>(i));
            if (i == s.variant) {
                cursor = emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | static_cast<uint32_t>(a));
                ArtPainter painter{cursor, rdram, sx, sy};
                painter.draw("ver_mark", 47.0f, y - 1.0f, false);
            }
            cursor = ach::draw_achievement_bar(rdram, cursor, 62.0f, y + 12.0f, 200.0f, 4.0f, c.fraction(), 0xE8B850, 0x20282E, a);
            // Set again for each row, because the marker and the bar are drawn between one row's
            // text and the next.
            cursor = begin_game_image_mode(rdram, ctx, cursor);
            const int32_t name_colour = i == s.variant ? static_cast<int32_t>(highlight) : 0xF2E6C8;
            cursor = draw_game_text(rdram, ctx, cursor, ap::variant_names[i], 62.0f, y, 0.8f, name_colour, a, false, false);
            if (static_cast<uint32_t>(i) == running) {
                const uint32_t font = recomp::mem_u32(rdram, game::mem::game_font_pointer);
                // The tag starts 8 units after the name, so the width is measured at the name's
                // own scale of 0.8. Without a usable font the width counts as 0 and the tag starts
                // at 70.
                const float w = game::mem::valid_game_pointer(font) ? measure_game_text(rdram, ctx, font, ap::variant_names[i], 0.8f) : 0.0f;
                cursor = draw_game_text(rdram, ctx, cursor, "playing", 70.0f + w, y + 2.0f, 0.5f, 0xE8C060, a, false, false);
            }
            cursor = draw_game_text(rdram, ctx, cursor, c.text(), 262.0f, y, 0.8f, 0xE8C060, a, true, false);
        }
    } else {
        const ap::Counts c = ap::counts(earned, static_cast<uint32_t>(s.variant));
        cursor = ach::draw_achievement_bar(rdram, cursor, 58.0f, 69.0f, 204.0f, 3.0f, c.fraction(), 0xE8B850, 0x20282E, a);
        cursor = begin_game_image_mode(rdram, ctx, cursor);
        cursor = draw_game_text(rdram, ctx, cursor, ap::variant_names[s.variant], 58.0f, 58.0f, 0.7f, 0xE8C060, a, false, false);
        cursor = draw_game_text(rdram, ctx, cursor, c.text(), 262.0f, 58.0f, 0.7f, 0xE8C060, a, true, false);
        cursor = ach::draw_achievement_medals(rdram, ctx, cursor, rows, earned, static_cast<uint32_t>(s.variant), s.selected, s.first,
                                              ap::title_rows, 58.0f, 262.0f, 73.0f, {0xE8C060, 0xF2E6C8, 0x8C8470}, highlight, a);
        cursor = ach::draw_achievement_list(rdram, ctx, cursor, rows, earned, s.selected, 160.0f, 143.2f, 204.0f, 0xC8BFA8, a);
    }
    const std::string prompt = s.page == 0 ? ap::label_a() + ": open   " + ap::label_b() + ": back"
                                           : "Up / down: scroll   " + ap::label_b() + ": back";
    return draw_game_text(rdram, ctx, cursor, prompt, 160.0f, 167.0f, 0.55f, 0xC8BFA8, a, false, true);
}

// Shares its fade, closing flag and menu with the in-game settings state and takes the buttons
// from its caller. The medals are read from the live achievement state, so one earned while the
// page is open shows on the next draw.
uint32_t draw_achievements_page(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, uint32_t held, uint32_t pressed,
                                uint32_t repeat) {
    namespace ap = achievements_screens_parts;
    namespace ach = morva::achievements;
    InGameSettingsState& s = ingame_settings();
    const uint32_t variant = ap::running_variant();
    const EarnedMap& earned = ach::achievement_state().unlocked;
    std::vector<ach::AchievementRow> rows;
    ach::achievement_rows(rows, earned, variant);
    const int32_t count = static_cast<int32_t>(rows.size());
    int32_t& selected = s.achievements_selected;
    int32_t& first = s.achievements_scroll;

    if (!s.closing && s.fade == 255) {
        float px = 0, py = 0;
        if (ap::moved_pointer(ap::g_page_serial, px, py) && px >= 68.0f && px <= 290.0f && count > 0) {
            // Rows are 9.6 units high from y 50, two above the drawn text: y 75 gives 25 / 9.6, so
            // the third visible row.
            const float offset = std::floor((py - 50.0f) / 9.6f);
            const int32_t shown = std::min(count - first, ap::page_rows);
            if (offset >= 0.0f && offset < static_cast<float>(shown) && first + static_cast<int32_t>(offset) != selected) {
                selected = first + static_cast<int32_t>(offset);
                play_game_sound(rdram, ctx, sound_move, 30);
            }
        }
        if (ap::move_in_list(selected, count, ap::page_rows, repeat)) play_game_sound(rdram, ctx, sound_move, 30);
        if (pressed & (button::b | button::start)) {
            s.closing = true;
            play_game_sound(rdram, ctx, sound_close, 60);
        }
    }
    ap::keep_in_view(selected, first, count, ap::page_rows);

    s.fade = std::clamp(s.fade + (s.closing ? -60 : 60), 0, 255);
    // The menu behind fades the opposite way: at a fade of 60 it stands at 195. This comes before
    // the reset below, which forgets the menu, so the last call has already put it back to 255.
    if (game::mem::valid_game_pointer(s.menu_s2))
        game_call_at(rdram, ctx, game::fn::WidgetSetAlphaTree, {s.menu_s2, static_cast<uint32_t>(255 - s.fade)});
    if (s.closing && s.fade == 0) {
        // Nothing is drawn any more, but the state is kept until the buttons are released, so the
        // closing press is not passed on to the game.
        if (held == 0) {
            s = InGameSettingsState{};
            block_game_input(false);
        }
        return cursor;
    }
    s.frame++;
    const int32_t a = s.fade;
    const ap::Counts c = ap::counts(earned, variant);
    cursor = ap::draw_title_art(rdram, cursor, 181.0f, 23.0f, a);
    cursor = ach::draw_achievement_bar(rdram, cursor, 76.0f, 48.0f, 210.0f, 3.0f, c.fraction(), 0x9A5A2A, 0xC8B494, a);
    cursor = begin_game_image_mode(rdram, ctx, cursor);
    cursor = draw_game_text(rdram, ctx, cursor, c.text(), 286.0f, 40.0f, 0.55f, 0x825050, a, true, false);
    cursor = ach::draw_achievement_medals(rdram, ctx, cursor, rows, earned, variant, selected, first, ap::page_rows, 76.0f, 286.0f,
                                          52.0f, {0x442A22, 0x825050, 0xA09090}, ap::page_highlight(s.frame), a);
    cursor = ach::draw_achievement_list(rdram, ctx, cursor, rows, earned, selected, 181.0f, 169.2f, 210.0f, 0x442A22, a);
    return draw_game_text(rdram, ctx, cursor, "Up / down: scroll   " + ap::label_b() + ": back", 181.0f, 189.4f, 0.6f, 0x825050, a,
                          false, true);
}

}  // namespace morva::front_end
