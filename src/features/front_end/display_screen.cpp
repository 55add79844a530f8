// The title menu's Display screen: the display rows of the settings in a panel, stepped with
// left and right (or A), each change saved and applied at once.
#include <cmath>

#include "front_end_local.h"
#include "memory/memory.h"

namespace morva::front_end {

namespace display_screen_parts {

// At most ten rows are shown at once; a longer list scrolls by moving `top`.
constexpr int most_shown = 10;
// Design units of a 320 by 240 screen. The pointer test in take_input has its rows start at 54,
// four units above the text, and must follow any change here.
constexpr float row_step = 12.5f, first_row_y = 58.0f;
constexpr int32_t colour_text = 0xF2E6C8, colour_title = 0xE8C060;

// Puts the record back to its defaults but keeps the pointer serial, so a position already acted
// on can't move the selection when the screen opens again.
void close_display() {
    DisplayScreenState& s = display_screen();
    const int32_t serial = s.pointer_serial;
    s = DisplayScreenState{};
    s.pointer_serial = serial;
    block_game_input(false);
}

// Needs at least one row and a `selected` within the list; draw_display_screen sees to both.
// Movement comes before the change, so a step in the same frame goes to the newly selected row.
void take_input(uint8_t* rdram, recomp_context* ctx, const MenuInput& in, const std::vector<SettingRow>& rows,
                int visible) {
    DisplayScreenState& s = display_screen();
    const int n = static_cast<int>(rows.size());
    const FrontEndServices& sv = front_end_services();
    float px = 0, py = 0;
    int serial = 0;
    // Only a new serial counts, so a resting pointer doesn't pull the selection back from the pad.
    if (sv.input.pointer_position && sv.input.pointer_position(&px, &py, &serial) && serial != s.pointer_serial) {
        s.pointer_serial = serial;
        if (px >= 46.0f && px <= 270.0f) {
            // With py 80, 26 / 12.5 floors to 2, and with `top` at 3 that selects row 5. A plain
            // cast would turn py 50 (-0.32) into row 0; floor gives -1, which is refused.
            const float r = std::floor((py - 54.0f) / row_step);
            if (r >= 0.0f && r < static_cast<float>(visible) && s.top + static_cast<int32_t>(r) != s.selected) {
                s.selected = s.top + static_cast<int32_t>(r);
                play_game_sound(rdram, ctx, sound_move, 30);
            }
        }
    }
    if (in.repeat & button::up) {
        s.selected = (s.selected + n - 1) % n;
        play_game_sound(rdram, ctx, sound_move, 30);
    }
    if (in.repeat & button::down) {
        s.selected = (s.selected + 1) % n;
        play_game_sound(rdram, ctx, sound_move, 30);
    }
    const SettingRow& row = rows[static_cast<std::size_t>(s.selected)];
    // A steps once per press, while left and right repeat when held. A row with an action answers
    // only to A.
    if (!row.action) {
        int step = 0;
        if (in.pressed & button::a)
            step = 1;
        else if (in.repeat & button::left)
            step = -1;
        else if (in.repeat & button::right)
            step = 1;
        if (step != 0) {
            change_setting_row(rdram, row, step);
            play_game_sound(rdram, ctx, sound_choose, 60);
        }
    } else if (in.pressed & button::a) {
        row.action(rdram, ctx);
    }
    if (in.pressed & (button::b | button::start)) {
        // Only marks the close; the fade-out and the reset follow in draw_display_screen.
        s.closing = true;
        play_game_sound(rdram, ctx, sound_close, 60);
    }
}

}  // namespace display_screen_parts

uint32_t draw_display_screen(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    namespace dp = display_screen_parts;
    DisplayScreenState& s = display_screen();
    if (!s.open) return cursor;
    // With the title gone there is nothing to fade over, so the screen closes at once and gives
    // the input back.
    if (!game::mem::valid_game_pointer(recomp::mem_u32(rdram, game::mem::title_screen_word))) {
        dp::close_display();
        return cursor;
    }
    const MenuInput in = read_menu_input(s.previous, s.hold);
    const std::vector<SettingRow> rows = build_settings_rows(1);
    const int n = static_cast<int>(rows.size());
    // take_input takes a remainder by n, and the clamp below would leave `selected` at -1.
    if (n == 0) return cursor;
    const int visible = n < dp::most_shown ? n : dp::most_shown;
    // The rows are built anew each frame, so both positions are fitted to the present count before
    // use.
    s.selected = s.selected < 0 ? 0 : s.selected > n - 1 ? n - 1 : s.selected;
    s.top = s.top < 0 ? 0 : s.top > n - visible ? n - visible : s.top;
    if (!s.closing && s.fade == 255) dp::take_input(rdram, ctx, in, rows, visible);
    // Scrolls just far enough to show the selection: with ten visible and `top` 0, selecting row
    // 10 makes `top` 1.
    if (s.selected < s.top) s.top = s.selected;
    if (s.selected >= s.top + visible) s.top = s.selected - visible + 1;

    // Opening runs 60, 120, 180, 240, 255, and input is taken only from the frame after 255.
    const int32_t next = s.fade + (s.closing ? -60 : 60);
    s.fade = next < 0 ? 0 : next > 255 ? 255 : next;
    if (s.closing && next < 1) {
        // Waits, drawing nothing, until all buttons are up, so the press that closed the screen
        // isn't passed on to the title menu.
        if (in.held == 0) dp::close_display();
        return cursor;
    }
    s.frame++;
    const int32_t a = s.fade;
    cursor = draw_panel_frame(rdram, ctx, cursor, 40.0f, 20.0f, 280.0f, 214.0f, a);
    const float sx = static_cast<float>(screen_width(rdram)) / 320.0f, sy = static_cast<float>(screen_height(rdram)) / 240.0f;
    const int32_t pulse = highlight_pulse(s.frame);
    for (int i = s.top; i < s.top + visible; i++) {
        const float y = static_cast<float>(i - s.top) * dp::row_step + dp::first_row_y;
        cursor = emit_sprite_mode(rdram, cursor, 0xFFFFFF00u | static_cast<uint32_t>(a));
        const uint32_t colour = static_cast<uint32_t>(i == s.selected ? pulse : dp::colour_text);
        recomp::mem_u32(rdram, cursor) = 0xFA000000u;
        // The colour moves up a byte to make room for alpha: 0xF2E6C8 at 255 becomes 0xF2E6C8FF.
        recomp::mem_u32(rdram, cursor + 4) = (colour << 8) | static_cast<uint32_t>(a);
        cursor += 8;
        const SettingRow& row = rows[static_cast<std::size_t>(i)];
        // The painter holds `cursor` by reference, so its drawing moves this cursor on.
        ArtPainter painter{cursor, rdram, sx, sy};
        painter.draw(row.label, 54.0f, y, false);
        if (const char* value = setting_row_value_label(row)) painter.draw(value, 266.0f, y, true);
    }
    cursor = begin_game_image_mode(rdram, ctx, cursor);
    cursor = draw_game_text(rdram, ctx, cursor, "Display", 160.0f, 33.0f, 0.9f, dp::colour_title, a, false, true);
    const bool keys = front_end_services().input.keyboard_mode && front_end_services().input.keyboard_mode();
    const std::string prompt = (keys ? action_key_label(8) : std::string("A")) + " / left / right: change   " +
                               (keys ? action_key_label(9) : std::string("B")) + ": back";
    // The prompt follows the last visible row: four rows put it at 111, ten at 186.
    const float prompt_y = static_cast<float>(visible) * dp::row_step + dp::first_row_y + 3.0f;
    return draw_game_text(rdram, ctx, cursor, prompt, 160.0f, prompt_y, 0.55f, dp::colour_text, a, false, true);
}

}  // namespace morva::front_end
