// The updates screen: the player's window onto the updater (the running and the newest
// version, the release notes page by page, the download's progress and the actions that fit
// the updater's state), and the banner over the title that tells of a ready or available
// update while the screen is closed.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "front_end_local.h"
#include "updater/updater.h"
#include "memory/memory.h"

namespace morva::front_end {

namespace updates_screen_parts {

// The progress bar repeats two of these by hand: its fill is colour_title shifted up a byte to
// make room for alpha, so a change of the title colour has to be made there as well.
constexpr int32_t colour_text = 0xF2E6C8, colour_error = 0xE89070, colour_title = 0xE8C060, colour_notes = 0xBCB4A0,
                  colour_dim = 0x8C8470, colour_banner = 0xEFE6D4;
// Only these feed the hold counter in screen_input. A, B and Start stay out of it, so holding one
// of them acts once.
constexpr uint32_t moving_buttons = button::dpad | button::l | button::r;
// The width is that of the text column, from x 54 to x 266 in the 320 by 240 design space; the
// left and right edges in the drawing code below must move with it.
constexpr float wrap_width = 212.0f, status_scale = 0.6f, notes_scale = 0.55f;

UpdatesScreenState g_screen;
UpdateBannerState g_banner;
// The update settings when the shell hands none over: their defaults.
bool g_check = true, g_test_builds = false;

const FrontEndServices& sv() { return front_end_services(); }

// The frame's copy of the updater's status. Kept from frame to frame so that copying long
// release notes reuses the text's storage instead of allocating it anew.
const updater::UpdateStatus& status() {
    // One object serves all calls, so a reference to it changes with the next call. The screen
    // asks once a frame and draws that whole frame from the same copy, even after an action has
    // changed the updater's state.
    static updater::UpdateStatus st;
    if (sv().updater.update_status)
        sv().updater.update_status(st);
    else
        st = updater::UpdateStatus{};
    return st;
}

// Gives a reference, so a caller can write through it into the shell's own field. In the fallback,
// a key other than "check" lands on the test builds flag, so a third setting would need its own
// branch.
bool& update_setting(const char* key) {
    bool* field = sv().settings.setting_flag ? sv().settings.setting_flag("updates", key) : nullptr;
    if (field) return *field;
    return std::string_view(key) == "check" ? g_check : g_test_builds;
}

// The flag is flipped in place first and saved after. Without a save_bool service the change still
// holds in memory.
void toggle_setting(const char* key) {
    bool& v = update_setting(key);
    v = !v;
    if (sv().settings.save_bool) sv().settings.save_bool("updates", key, v);
}

void check_for_update() {
    if (sv().updater.check_for_update) sv().updater.check_for_update();
}

// The input block is released together with the state: a path that only cleared the state would
// leave the player unable to steer the game. The wrapped notes go too, so the next opening wraps
// them again.
void close_screen() {
    g_screen = UpdatesScreenState{};
    block_game_input(false);
}

// A megabyte here is 1024 times 1024 bytes: 1572864 bytes give "1.5 MB".
std::string megabytes(uint64_t bytes) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

std::string status_text(const updater::UpdateStatus& st) {
    const std::string& r = st.running_version;
    const std::string& v = st.new_version;
    switch (st.state) {
    case updater::checking:
        return "Looking for updates...";
    case updater::up_to_date:
        // With test builds off, the answer covers full releases only, and the wording says so.
        return "This is " + r + ", the newest" + (update_setting("test_builds") ? "." : " full release.");
    case updater::update_available:
        return v + (st.new_is_test_build ? " (a test build)" : "") + " is out. This is " + r + ".";
    case updater::downloading:
        // No file count yet means that the list of files to fetch isn't known, so there are no
        // totals to show.
        if (st.files_total == 0) return "Comparing your files with " + v + "...";
        return "Downloading " + v + ": " + megabytes(st.bytes_done) + " of " + megabytes(st.bytes_total) + " (" +
               std::to_string(st.files_done) + " of " + std::to_string(st.files_total) + " files)";
    case updater::ready:
        return v + " is ready: Restart now, or it goes in the next time you start.";
    case updater::error:
        return st.message;
    default:
        return "This is " + r + ". Not checked yet.";
    }
}

// Item numbers are shared with run_item and the items list in draw_updates_screen. For item 0 the
// label has to name what run_item does in the same state, so the two switches must be changed
// together.
std::string item_label(int item, const updater::UpdateStatus& st, bool armed) {
    switch (item) {
    case 0:
        switch (st.state) {
        case updater::checking: return "Looking...";
        case updater::update_available: return st.can_download ? "Update to " + st.new_version : "Open the release page";
        case updater::downloading: return "Stop the download";
        case updater::ready: return "Restart now";
        default: return "Check again";
        }
    case 1: return "Check at start";
    case 2: return "Test builds too";
    default:
        return armed ? "A again: back to " + st.undo_version + " (restarts)"
                     : "Undo the last update (back to " + st.undo_version + ")";
    }
}

// The main action, a setting or the undo item.
void run_item(int item, const updater::UpdateStatus& st) {
    switch (item) {
    case 0:
        switch (st.state) {
        // Choosing the greyed "Looking..." item does nothing, so a second check isn't started on
        // top of a running one.
        case updater::checking: break;
        case updater::update_available:
            // An update that can't be fetched from here still gets an action, the release page,
            // and item_label tests the same flag for its wording.
            if (st.can_download) {
                if (sv().updater.start_download) sv().updater.start_download();
            } else if (sv().updater.open_release_page) {
                sv().updater.open_release_page();
            }
            break;
        case updater::downloading:
            if (sv().updater.stop_download) sv().updater.stop_download();
            break;
        case updater::ready:
            // Starting the new program must not leave the player's input blocked; when it
            // comes back, it failed and the screen shows why.
            block_game_input(false);
            if (sv().updater.restart_with_update) sv().updater.restart_with_update();
            block_game_input(true);
            break;
        // Covers the up to date, error and not yet checked states, so after an error this item is
        // the way to try again.
        default: check_for_update(); break;
        }
        break;
    case 1: toggle_setting("check"); break;
    case 2:
        toggle_setting("test_builds");
        // The setting decides which versions count, so an earlier answer may no longer hold and a
        // new check is started. A download under way or an update that is ready is left alone.
        if (st.state != updater::downloading && st.state != updater::ready) check_for_update();
        break;
    default:
        // Undo takes two presses: the first only arms it and changes the label, the second acts.
        // Moving the selection up or down disarms it.
        if (!g_screen.undo_armed) {
            g_screen.undo_armed = true;
        } else {
            block_game_input(false);
            if (sv().updater.undo_update) sv().updater.undo_update();
            block_game_input(true);
            // Reached only when undo_update comes back, so the next press has to arm it again.
            g_screen.undo_armed = false;
        }
        break;
    }
}

// The menu input words, the hold counter running over the D-pad and L and R.
MenuInput screen_input() {
    UpdatesScreenState& s = g_screen;
    uint16_t buttons = 0;
    float x = 0, y = 0;
    if (sv().input.last_sample) sv().input.last_sample(&buttons, &x, &y);
    // The earlier buttons go in and the current ones come out through this variable, which is why
    // it is copied back into the state after the call; the state keeps them unsigned.
    int32_t previous = static_cast<int32_t>(s.previous), unused = 0;
    MenuInput in = menu_input_from(buttons, x, y, previous, unused);
    s.previous = static_cast<uint32_t>(previous);
    // Counts frames with at least one moving button down. Rolling from one direction to another
    // doesn't restart it; letting go of them all does.
    s.hold_count = (in.held & moving_buttons) != 0 ? s.hold_count + 1 : 0;
    in.repeat = in.pressed;
    // The first count that is at least 25 and a multiple of 6 is 30, so a held direction repeats
    // on frame 30 and then on 36, 42 and so on. A fresh press is already in repeat from the line
    // above.
    if (s.hold_count >= 25 && s.hold_count % 6 == 0) in.repeat |= in.held & moving_buttons;
    return in;
}

// A fill rectangle between design corners, in the screen's quarter pixels.
uint32_t fill_rect(uint8_t* rdram, uint32_t cursor, float x0, float y0, float x1, float y1, float sx, float sy) {
    // Coordinates carry two fraction bits: design x 54 on a 640 wide screen has scale 2 and
    // becomes 54 * 2 * 4 = 432.
    auto quarter = [](float design, float scale) { return static_cast<int32_t>(design * scale * 4.0f); };
    const int32_t lx = quarter(x1, sx), ly = quarter(y1, sy);
    // A negative corner would wrap to a large value under the 12-bit mask, so the upper left is
    // held at 0.
    const int32_t ux = std::max(0, quarter(x0, sx)), uy = std::max(0, quarter(y0, sy));
    // The command takes the lower right corner in its first word and the upper left in its second.
    // Twelve bits of quarter pixels reach 1023.75 pixels.
    recomp::mem_u32(rdram, cursor) = 0xF6000000u | ((static_cast<uint32_t>(lx) & 0xFFFu) << 12) | (static_cast<uint32_t>(ly) & 0xFFFu);
    recomp::mem_u32(rdram, cursor + 4) = ((static_cast<uint32_t>(ux) & 0xFFFu) << 12) | (static_cast<uint32_t>(uy) & 0xFFFu);
    return cursor + 8;
}

// Writes one display list command of two words and returns the place for the next. Callers must
// carry the returned cursor on, or the next command overwrites this one.
uint32_t put(uint8_t* rdram, uint32_t cursor, uint32_t w0, uint32_t w1) {
    recomp::mem_u32(rdram, cursor) = w0;
    recomp::mem_u32(rdram, cursor + 4) = w1;
    return cursor + 8;
}

// Needs bytes_total above zero, which the caller checks, since the ratio divides by it. The bar
// lies in the gap just above the first item.
uint32_t progress_bar(uint8_t* rdram, recomp_context* ctx, uint32_t cursor, const updater::UpdateStatus& st,
                      float items_top, int32_t alpha) {
    const double ratio = static_cast<double>(st.bytes_done) / static_cast<double>(st.bytes_total);
    // The count of bytes done may pass the total; the fill then stops at the bar's right end.
    const float f = ratio > 1.0 ? 1.0f : static_cast<float>(ratio);
    const float sx = static_cast<float>(screen_width(rdram)) / 320.0f, sy = static_cast<float>(screen_height(rdram)) / 240.0f;
    const uint32_t a = static_cast<uint32_t>(alpha);
    // The sync comes before the mode changes so that drawing already queued finishes under the old
    // modes.
    cursor = put(rdram, cursor, 0xE7000000u, 0);
    cursor = put(rdram, cursor, 0xE3000A01u, 0);
    cursor = put(rdram, cursor, 0xE200001Cu, 0x00504240u);
    cursor = put(rdram, cursor, 0xFCFFFFFFu, 0xFFFDF6FBu);
    // The low byte is alpha. The trough takes 0.8 of the screen's, 204 when fully shown, and so
    // fades along with the rest.
    cursor = put(rdram, cursor, 0xFA000000u, 0x3C342800u | static_cast<uint32_t>(static_cast<float>(alpha) * 0.8f));
    cursor = fill_rect(rdram, cursor, 54.0f, items_top - 9.0f, 266.0f, items_top - 5.0f, sx, sy);
    cursor = put(rdram, cursor, 0xFA000000u, 0xE8C06000u | a);
    // The right edge follows the ratio: half done gives 54 + 212 * 0.5 = 160, the middle of the
    // screen.
    cursor = fill_rect(rdram, cursor, 54.0f, items_top - 9.0f, 54.0f + 212.0f * f, items_top - 5.0f, sx, sy);
    // The items' texts are drawn after the bar and need the image mode back.
    return begin_game_image_mode(rdram, ctx, cursor);
}

uint32_t run_banner(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    UpdateBannerState& b = g_banner;
    // Asked on each frame the banner runs; a new notice replaces the one showing and starts the
    // 900 frames over. While the screen is open this function isn't called, so a notice's
    // countdown stands still.
    if (sv().updater.take_update_notice) {
        std::string notice = sv().updater.take_update_notice();
        if (!notice.empty()) {
            b.notice_text = std::move(notice);
            b.notice_frames = 900;
        }
    }
    std::string text;
    if (b.notice_frames > 0) {
        b.notice_frames--;
        text = b.notice_text;
    } else {
        // Without a notice the banner follows the state, and it shows only for a ready or an
        // available update. The status is copied only on this path.
        const updater::UpdateStatus& st = status();
        if (st.state == updater::ready)
            text = "Update " + st.new_version + " is ready: it goes in at the next start";
        else if (st.state == updater::update_available)
            text = "Update " + st.new_version + " is out: Updates in the menu";
    }
    if (text.empty()) return cursor;
    const uint32_t font = recomp::mem_u32(rdram, game::mem::game_font_pointer);
    // Half the text's width sets the bar's ends. Without a valid font there is nothing to measure
    // with, and 100 stands in.
    const float half = game::mem::valid_game_pointer(font) ? measure_game_text(rdram, ctx, font, text, 0.6f) / 2.0f : 100.0f;
    const float sx = static_cast<float>(screen_width(rdram)) / 320.0f, sy = static_cast<float>(screen_height(rdram)) / 240.0f;
    cursor = emit_sprite_mode(rdram, cursor, 0xFFFFFFF0u);
    // Each end reaches 22 past the text: a half width of 60 gives a bar from 78 to 242.
    cursor = draw_panel_bar(rdram, cursor, "tp_cap_l", 160.0f - half - 22.0f, 160.0f + half + 22.0f, 3.0f, 24.0f, sx, sy);
    cursor = begin_game_image_mode(rdram, ctx, cursor);
    return draw_game_text(rdram, ctx, cursor, text, 160.0f, 10.5f, 0.6f, colour_banner, 255, false, true);
}

}  // namespace updates_screen_parts

UpdatesScreenState& updates_screen() { return updates_screen_parts::g_screen; }
UpdateBannerState& update_banner() { return updates_screen_parts::g_banner; }

// Runs one frame: status, layout, input, fade, then drawing. Input comes after the layout because
// it needs the item and page counts, and before the drawing so that a move shows in the same
// frame.
uint32_t draw_updates_screen(uint8_t* rdram, recomp_context* ctx, uint32_t cursor) {
    namespace up = updates_screen_parts;
    UpdatesScreenState& s = up::g_screen;
    const bool title_live = game::mem::valid_game_pointer(recomp::mem_u32(rdram, game::mem::title_screen_word));
    if (!s.open && title_live) cursor = up::run_banner(rdram, ctx, cursor);
    if (!s.open) return cursor;
    // When the title is gone the screen drops at once, without a fade, and gives the input back to
    // the game.
    if (!title_live) {
        up::close_screen();
        return cursor;
    }
    const updater::UpdateStatus& st = up::status();
    const MenuInput in = up::screen_input();

    std::vector<int> items{0, 1, 2};
    // The undo item exists only when there is a version to go back to, and never during a
    // download, so the list may be three or four long from one frame to the next.
    if (!st.undo_version.empty() && st.state != updater::downloading) items.push_back(3);
    const int n = static_cast<int>(items.size());
    // If the undo item vanishes while it is selected, index 3 falls back to 2; without this the
    // lookup in items would read past the end.
    s.selected = s.selected < 0 ? 0 : s.selected > n - 1 ? n - 1 : s.selected;

    const std::vector<std::string> status_lines = wrap_game_text(rdram, ctx, up::status_text(st), up::wrap_width, up::status_scale);
    const int shown_status = static_cast<int>(std::min<std::size_t>(2, status_lines.size()));
    // The list grows upwards from a fixed last row at 171.4: three items start at 152.2, four at
    // 142.6.
    const float items_top = 181.0f - 9.6f * static_cast<float>(n);
    const float notes_top = 58.0f + 9.0f * static_cast<float>(shown_status);
    // The notes fill what is left between the status and the items, less 10 for the page label or
    // the bar. Two status lines and three items leave 66.2, which is 7 lines of 8.8. At least one
    // line is kept, since the page count divides by this.
    const int per_page = std::max(1, static_cast<int>((items_top - 10.0f - notes_top) / 8.8f));
    const bool notes_shown = st.state == updater::update_available || st.state == updater::downloading || st.state == updater::ready;
    int pages = 1;
    if (notes_shown) {
        // Wrapping a long text costs far more than comparing it: only a new text is wrapped.
        if (st.release_notes != s.notes_source) {
            s.notes_lines = wrap_game_text(rdram, ctx, st.release_notes, up::wrap_width, up::notes_scale);
            s.notes_source = st.release_notes;
            s.page = 0;
        }
        const int lines = static_cast<int>(s.notes_lines.size());
        // Rounds up: 15 lines at 7 a page make 3 pages, and empty notes still count as one.
        pages = std::max(1, (lines + per_page - 1) / per_page);
    }
    // Notes that shrank since the page was chosen keep a page that exists.
    if (s.page > pages - 1) s.page = pages - 1;

    // Input counts only once the screen is fully shown: from 0, alpha climbs through 60, 120, 180
    // and 240 to 255.
    if (!s.closing && s.alpha == 255) {
        if (in.repeat & button::up) {
            // Adding n before the remainder keeps it from going negative: from item 0 of 3, up
            // leads to item 2.
            s.selected = (s.selected + n - 1) % n;
            s.undo_armed = false;
            play_game_sound(rdram, ctx, sound_move, 30);
        }
        if (in.repeat & button::down) {
            s.selected = (s.selected + 1) % n;
            s.undo_armed = false;
            play_game_sound(rdram, ctx, sound_move, 30);
        }
        if ((in.pressed & game::mem::button::l) && s.page > 0) {
            s.page--;
            play_game_sound(rdram, ctx, sound_move, 30);
        }
        if ((in.pressed & game::mem::button::r) && s.page < pages - 1) {
            s.page++;
            play_game_sound(rdram, ctx, sound_move, 30);
        }
        const int item = items[static_cast<std::size_t>(s.selected)];
        // The two settings also flip on left and right. These come from repeat, so a held
        // direction keeps flipping them, while A acts once a press.
        if ((in.pressed & button::a) || ((in.repeat & (button::left | button::right)) && (item == 1 || item == 2))) {
            up::run_item(item, st);
            play_game_sound(rdram, ctx, sound_choose, 60);
        }
        if (in.pressed & (button::b | button::start)) {
            s.closing = true;
            play_game_sound(rdram, ctx, sound_close, 60);
        }
    }

    const int32_t next = s.alpha + (s.closing ? -60 : 60);
    s.alpha = next < 0 ? 0 : next > 255 ? 255 : next;
    // Tests the value before clamping. Closing runs 195, 135, 75, 15 and then below zero, where
    // nothing more is drawn.
    if (s.closing && next < 1) {
        // The state stays open until all buttons are released, so the press that closed the screen
        // doesn't reach the title once input is unblocked.
        if (in.held == 0) up::close_screen();
        return cursor;
    }
    s.frame_count++;
    const int32_t a = s.alpha;
    // The panel ends in the game's image mode, which the texts are drawn in.
    cursor = draw_panel_frame(rdram, ctx, cursor, 40.0f, 20.0f, 280.0f, 200.0f, a);
    cursor = draw_game_text(rdram, ctx, cursor, "Updates", 160.0f, 33.0f, 0.9f, up::colour_title, a, false, true);
    const int32_t status_colour = st.state == updater::error ? up::colour_error : up::colour_text;
    for (int i = 0; i < shown_status; i++)
        cursor = draw_game_text(rdram, ctx, cursor, status_lines[static_cast<std::size_t>(i)], 54.0f,
                                54.0f + 9.0f * static_cast<float>(i), up::status_scale, status_colour, a, false, false);
    if (notes_shown) {
        for (int i = 0; i < per_page; i++) {
            const std::size_t line = static_cast<std::size_t>(s.page) * static_cast<std::size_t>(per_page) + static_cast<std::size_t>(i);
            if (line >= s.notes_lines.size()) break;
            cursor = draw_game_text(rdram, ctx, cursor, s.notes_lines[line], 54.0f, notes_top + 8.8f * static_cast<float>(i),
                                    up::notes_scale, up::colour_notes, a, false, false);
        }
        if (pages > 1)
            cursor = draw_game_text(rdram, ctx, cursor, "Page " + std::to_string(s.page + 1) + " of " + std::to_string(pages),
                                    266.0f, notes_top + 8.8f * static_cast<float>(per_page), 0.5f, up::colour_dim, a, true, false);
    }
    // While files are still being compared there may be no total, and the bar would divide by
    // zero.
    if (st.state == updater::downloading && st.bytes_total > 0) cursor = up::progress_bar(rdram, ctx, cursor, st, items_top, a);
    const int32_t highlight = highlight_pulse(s.frame_count);
    for (int k = 0; k < n; k++) {
        const int item = items[static_cast<std::size_t>(k)];
        const float y = items_top + 9.6f * static_cast<float>(k);
        const int32_t colour = k == s.selected ? highlight : up::colour_text;
        // While checking, the main item stays dim even when selected, as choosing it does nothing.
        const int32_t label_colour = item == 0 && st.state == updater::checking ? up::colour_dim : colour;
        cursor = draw_game_text(rdram, ctx, cursor, up::item_label(item, st, s.undo_armed), 54.0f, y, 0.6f, label_colour, a,
                                false, false);
        if (item == 1 || item == 2)
            cursor = draw_game_text(rdram, ctx, cursor, up::update_setting(item == 1 ? "check" : "test_builds") ? "On" : "Off",
                                    266.0f, y, 0.6f, colour, a, true, false);
    }
    // Without the service the prompt names the controller's buttons.
    const bool keys = up::sv().input.keyboard_mode && up::sv().input.keyboard_mode();
    std::string prompt = (keys ? action_key_label(8) : std::string("A")) + ": choose   ";
    if (pages > 1) prompt += (keys ? action_key_label(15) + " / " + action_key_label(16) : std::string("LB / RB")) + ": scroll   ";
    prompt += (keys ? action_key_label(9) : std::string("B")) + ": back";
    return draw_game_text(rdram, ctx, cursor, prompt, 160.0f, 190.0f, 0.55f, up::colour_text, a, false, true);
}

}  // namespace morva::front_end
