// The title picture's version marks (the edition's version number, the running variant's line
// with the hint that opens the versions window) and the versions window itself: the four
// cartridge variants, which one plays, which are stored, a credit line, and the switch.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "front_end/front_end.h"
#include "memory/bounds.h"
#include "gfx/gfx.h"
#include "overlay/overlay.h"
#include "saves/pak.h"
#include "saves/saves.h"
#include "memory/memory.h"
#include "memory/records/controller.h"

namespace morva {
namespace {

constexpr const char* vw_kVersionText = "v1.1.0";
// The window's input and fade advance in steps of at least 8 ms. It counts as abandoned after 300
// ms without a step.
constexpr int64_t vw_kStepNs = 8'000'000, vw_kStaleNs = 300'000'000;
constexpr uint32_t vw_kMoveSound = 1856, vw_kBackSound = 1857;
namespace button = game::mem::button;

// Placeholder credit lines, one per variant: the real ones name the games' makers and the
// patches' authors, which this build does not carry.
constexpr std::array<const char*, 4> vw_kCredits = {"Original game (placeholder credit)",
                                                 "Rebalance patch (placeholder credit)",
                                                 "Overhaul patch (placeholder credit)",
                                                 "Edition mod (placeholder credit)"};

VersionsWindow vw_g_window;
// Answers of variant_stored, asked once and kept until reset_versions_window. Opening and closing
// the window does not ask again.
struct vw_StoredVariants {
    bool filled = false;
    std::array<bool, 4> stored{};
};
vw_StoredVariants vw_g_stored;

const OverlayServices& vw_sv() { return overlay_services(); }

// Falls back to variant 0 when the setting has no reader or gives a value above 3, so the result
// can index the four-entry tables directly.
int vw_running_variant() {
    const uint32_t v = vw_sv().settings.rom_patch ? vw_sv().settings.rom_patch() : 0;
    return v <= 3 ? static_cast<int>(v) : 0;
}

void vw_refresh_stored_variants() {
    if (vw_g_stored.filled) return;
    vw_g_stored.filled = true;
    // Without the callback every variant counts as not stored, and none can then be chosen in the
    // window.
    for (int i = 0; i < 4; i++) vw_g_stored.stored[i] = vw_sv().session.variant_stored && vw_sv().session.variant_stored(i);
}

// Rounds to the nearest whole number. Callers pass scaled alphas within 0..255, so the result fits
// the low byte of a colour.
uint32_t vw_round_alpha(float v) { return static_cast<uint32_t>(std::lround(v)); }

// Draws the picture `index` when there is one.
uint32_t vw_art(uint8_t* rdram, uint32_t c, int index, float x, float y, float sx, float sy) {
    if (index < 0) return c;
    upload_ui_art(rdram);
    return draw_ui_art(rdram, c, index, x, y, sx, sy);
}

// `missing` stands in for the width of a picture that was not found, so the layout holds its place
// without it.
float vw_art_width(int index, float missing) { return index < 0 ? missing : static_cast<float>(ui_art(index).width); }
float vw_ink(int index) { return index < 0 ? 0.0f : static_cast<float>(ui_art_ink_width(index)); }

// Without a game context there is nothing to call the game's sound with, and the request is
// dropped.
void vw_play(uint8_t* rdram, uint32_t id) {
    if (recomp_context* ctx = overlay_state().game_context) front_end::play_game_sound(rdram, ctx, id, 60);
}

void vw_unblock() {
    if (vw_sv().input.set_game_input_blocked) vw_sv().input.set_game_input_blocked(false);
}

}  // namespace

VersionsWindow& versions_window() { return vw_g_window; }
// The mask keeps any number inside the table: 5 reads entry 1.
const char* variant_credit_line(int variant) { return vw_kCredits[static_cast<std::size_t>(variant & 3)]; }

// Forgets the stored variants too, so the next draw asks for them again. Unlike
// close_versions_window, it makes no call to the input block.
void reset_versions_window() {
    vw_g_window = {};
    vw_g_stored = {};
}

// Splits the text into picture names, trying the whole words before single characters. "1.2 beta"
// gives verno_1, verno_dot, verno_2, an empty name for the gap and verno_beta.
std::vector<std::string> version_glyph_names(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        bool word = false;
        for (const char* w : {"dev", "beta", "patch"})
            if (rest.starts_with(w)) {
                out.push_back(std::string("verno_") + w);
                // Steps over the whole word, so its letters are not spelled out again one by one.
                i += std::string_view(w).size();
                word = true;
                break;
            }
        if (word) continue;
        const char ch = text[i++];
        if (ch == '-' || ch == ' ')
            out.emplace_back();
        else if (ch == '.')
            out.emplace_back("verno_dot");
        else
            out.push_back(std::string("verno_") + ch);
    }
    return out;
}

// Measures first and draws second, because the text is right-aligned: a total of 40 starts at x =
// 269 and ends at 309. The widths added in both passes must stay the same.
uint32_t draw_version_text(uint8_t* rdram, uint32_t cursor, std::string_view text, float sx, float sy, uint32_t colour) {
    std::vector<int> glyphs;
    float total = 0.0f;
    for (const std::string& name : version_glyph_names(text)) {
        // An empty name and a picture that is not found both become -1, and both leave a gap of
        // 2.5.
        const int i = name.empty() ? -1 : find_ui_art(name.c_str());
        glyphs.push_back(i);
        // Glyphs advance by their inked width less one unit, so they sit closer than the pictures
        // alone would.
        total += i < 0 ? 2.5f : vw_ink(i) - 1.0f;
    }
    uint32_t c = cursor;
    // The text has its own tint at 85 percent of the caller's alpha: 255 becomes 217.
    game::append_command(rdram, c, 0xFA000000, 0xD2CDC3u << 8 | vw_round_alpha(0.85f * static_cast<float>(colour & 0xFF)));
    float x = 309.0f - total;
    for (int i : glyphs) {
        if (i < 0) {
            x += 2.5f;
            continue;
        }
        c = vw_art(rdram, c, i, x * sx, 206.0f * sy, sx, sy);
        x += vw_ink(i) - 1.0f;
    }
    // Puts the caller's colour back, so what is drawn next does not inherit the tint.
    game::append_command(rdram, c, 0xFA000000, colour);
    return c;
}

uint32_t draw_version_number(uint8_t* rdram, uint32_t cursor, float sx, float sy, uint32_t colour) {
    return draw_version_text(rdram, cursor, vw_kVersionText, sx, sy, colour);
}

// Two rows share two columns: the mark above ver_y on the left, the variant's name above the hint
// on the right. The caller's colour is set again at the end.
uint32_t draw_version_line(uint8_t* rdram, uint32_t cursor, float sx, float sy, uint32_t colour) {
    static constexpr const char* kVariantArt[] = {"ver_original", "ver_patch", "ver_plus", "ver_vantor"};
    const uint32_t a = colour & 0xFF;
    const int m = find_ui_art("ver_mark"), v = find_ui_art(kVariantArt[vw_running_variant()]), y = find_ui_art("ver_y");
    const float wm = vw_art_width(m, 10.0f), wy = vw_art_width(y, 10.0f);
    // `cm` is the centre of the left column and `ct` the left edge of the right one, 3 units past
    // the wider picture. With both pictures 10 wide, cm is 15 and ct is 23.
    const float cm = 10.0f + wm / 2.0f, ct = cm + std::max(wm, wy) / 2.0f + 3.0f;
    uint32_t c = cursor;
    game::append_command(rdram, c, 0xFA000000, 0xFFFFFF00u | a);
    c = vw_art(rdram, c, m, 10.0f * sx, 194.0f * sy, sx, sy);
    c = vw_art(rdram, c, v, ct * sx, 194.0f * sy, sx, sy);
    game::append_command(rdram, c, 0xFA000000, 0xD2CDC3u << 8 | vw_round_alpha(static_cast<float>(a) * 0.95f));
    c = vw_art(rdram, c, y, (cm - wy / 2.0f) * sx, 206.0f * sy, sx, sy);
    c = vw_art(rdram, c, find_ui_art("ver_versions"), ct * sx, 206.0f * sy, sx, sy);
    game::append_command(rdram, c, 0xFA000000, colour);
    return c;
}

uint32_t draw_version_marks(uint8_t* rdram, recomp_context*, uint32_t cursor, int part, float sx, float sy,
                            uint32_t colour) {
    return part == 0 ? draw_version_number(rdram, cursor, sx, sy, colour) : draw_version_line(rdram, cursor, sx, sy, colour);
}

// Starts from a fresh state with the selection held to 0..3. The step time is set to `now` so that
// the stale check counts from the opening, and the game's input is blocked until the window
// closes.
void open_versions_window(int selected, int64_t now) {
    vw_g_window = {};
    vw_g_window.open = true;
    vw_g_window.selected = std::clamp(selected, 0, 3);
    vw_g_window.last_step = now;
    if (vw_sv().input.set_game_input_blocked) vw_sv().input.set_game_input_blocked(true);
}

void close_versions_window() {
    vw_g_window = {};
    vw_unblock();
}

// Only draw_versions_window moves last_step on, so a window that is open but no longer drawn would
// keep the game's input blocked. This closes it and lifts the block.
void close_stale_versions_window(int64_t now) {
    if (vw_g_window.open && now - vw_g_window.last_step > vw_kStaleNs) close_versions_window();
}

// Runs at most one input step, then draws the window from the resulting state. Without a game
// context or an open window, the cursor comes back unchanged.
uint32_t draw_versions_window(uint8_t* rdram, uint32_t cursor) {
    recomp_context* ctx = overlay_state().game_context;
    VersionsWindow& w = vw_g_window;
    if (!ctx || !w.open) return cursor;
    vw_refresh_stored_variants();
    const int running = vw_running_variant();

    const int64_t now = pak::now_ns();
    // One step per draw at most, however much time has passed: slow frames make the fade and the
    // key repeat slower and are not caught up.
    if (now - w.last_step >= vw_kStepNs) {
        w.last_step = now;
        uint16_t b16 = 0;
        float stick_x = 0, stick_y = 0;
        if (vw_sv().input.last_sample) vw_sv().input.last_sample(&b16, &stick_x, &stick_y);
        uint32_t buttons = b16;
        // A stick pushed past half way counts as the matching direction button, and so shares its
        // edge detection and repeat.
        if (stick_y > 0.5f) buttons |= button::up;
        if (stick_y < -0.5f) buttons |= button::down;
        const bool c_up = vw_sv().input.c_up_held && vw_sv().input.c_up_held();

        // While waiting, no button acts until both A and C-up are released, so a press still held
        // from before cannot choose or close.
        if (w.waiting && !c_up && !(buttons & button::a)) w.waiting = false;
        uint32_t newly = w.waiting ? 0 : buttons & ~w.last_buttons;
        // Recorded during the wait as well, so a button held right through it does not look newly
        // pressed afterwards.
        w.last_buttons = buttons;
        w.held_steps = buttons & (button::up | button::down) ? w.held_steps + 1 : 0;
        // Repeats a held direction on multiples of 6 once 25 steps have passed, so the first
        // repeat comes at step 30, about 240 ms in, and the next at 36.
        if (w.held_steps >= 25 && w.held_steps % 6 == 0) newly |= buttons & (button::up | button::down);

        if (!w.closing) {
            float px = 0, py = 0;
            int serial = 0;
            // The pointer acts only when its serial changes. One at rest leaves the selection to
            // the buttons.
            if (vw_sv().input.pointer_position && vw_sv().input.pointer_position(&px, &py, &serial) && serial != w.last_pointer_serial) {
                w.last_pointer_serial = serial;
                if (px >= 70.0f && px <= 250.0f) {
                    // Rows are 13.5 high and the first begins at 88.5: py = 103 gives 14.5 / 13.5,
                    // rounded down to row 1.
                    const float row = std::floor((py - 90.5f + 2.0f) / 13.5f);
                    if (row >= 0.0f && row <= 3.0f && static_cast<int>(row) != w.selected) {
                        w.selected = static_cast<int>(row);
                        vw_play(rdram, vw_kMoveSound);
                    }
                }
            }
            const bool c_up_pressed = !w.waiting && c_up && !w.c_up_was_held;
            if (newly & button::up) {
                // Adding 3 modulo 4 steps back without going negative: row 0 goes to row 3.
                w.selected = (w.selected + 3) % 4;
                vw_play(rdram, vw_kMoveSound);
            } else if (newly & button::down) {
                w.selected = (w.selected + 1) % 4;
                vw_play(rdram, vw_kMoveSound);
            } else if (newly & button::a) {
                // Choosing a variant that is not stored does nothing and the window stays open.
                // Choosing the running one closes the window without a switch.
                if (vw_g_stored.stored[static_cast<std::size_t>(w.selected)]) {
                    vw_play(rdram, vw_kMoveSound);
                    w.closing = true;
                    if (w.selected != running && vw_sv().session.switch_variant) vw_sv().session.switch_variant(w.selected);
                }
            } else if ((newly & (button::b | button::start)) || c_up_pressed) {
                vw_play(rdram, vw_kBackSound);
                w.closing = true;
            }
        }
        // Updated after the press test above, which needs the value from the step before.
        w.c_up_was_held = c_up;

        // Fades by 60 a step, so opening takes five steps: 60, 120, 180, 240, 255. Closing runs
        // the same way down, and input is ignored meanwhile.
        w.alpha = std::clamp(w.alpha + (w.closing ? -60 : 60), 0, 255);
        w.pulse++;
        // The window is given up only once fully faded, which is also when the game gets its input
        // back.
        if (w.closing && w.alpha == 0) {
            close_versions_window();
            return cursor;
        }
    }

    // Drawing.
    const float sx = static_cast<float>(front_end::screen_width(rdram)) / 320.0f;
    const float sy = static_cast<float>(front_end::screen_height(rdram)) / 240.0f;
    const uint32_t A = static_cast<uint32_t>(w.alpha);
    uint32_t c = front_end::draw_framed_panel(rdram, ctx, cursor, 70.0f, 52.0f, 250.0f, 170.0f, w.alpha);
    c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | A);
    if (const int t = find_ui_art("rc_title_versions"); t >= 0)
        c = vw_art(rdram, c, t, (160.0f - vw_art_width(t, 0) / 2.0f) * sx, 60.5f * sy, sx, sy);

    static constexpr const char* kCaptions[] = {"rc_dd_1", "vw_patch", "vw_plus", "vw_vantor"};
    for (int j = 0; j < 4; j++) {
        const float v = 90.0f + 13.5f * static_cast<float>(j);
        const bool stored = vw_g_stored.stored[static_cast<std::size_t>(j)];
        uint32_t colour = stored ? 0xF2E6C8u : 0x8C8470u;
        if (j == w.selected) {
            c = emit_sprite_mode(rdram, c, 0xFFFFFF00u | A);
            c = vw_art(rdram, c, find_ui_art("ver_mark"), 78.0f * sx, (v - 0.5f) * sy, sx, sy);
            const uint32_t g = w.pulse % 40;
            // Rises from 0 to 1 over 20 steps and falls back over the next 20. The selected row's
            // colour follows it from E8B850 at 0 to FFFFFF at 1.
            const float q = static_cast<float>(g < 20 ? g : 40 - g) / 20.0f;
            colour = (0xE8u + static_cast<uint32_t>(std::floor(23.0f * q))) << 16 |
                     (0xB8u + static_cast<uint32_t>(std::floor(71.0f * q))) << 8 |
                     (0x50u + static_cast<uint32_t>(std::floor(175.0f * q)));
        }
        c = emit_sprite_mode(rdram, c, colour << 8 | A);
        c = vw_art(rdram, c, find_ui_art(kCaptions[j]), 92.0f * sx, v * sy, sx, sy);
        // The running variant is tested first, so it shows as playing even when it is not reported
        // as stored.
        const char* right = j == running ? "vw_playing" : !stored ? "vw_missing" : nullptr;
        if (right) {
            const int r = find_ui_art(right);
            if (r >= 0) {
                c = emit_sprite_mode(rdram, c, (j == running ? 0xE8C060u : 0x8C8470u) << 8 | A);
                // Right-aligned: the inked width is taken off so that the label ends at x = 228.
                c = vw_art(rdram, c, r, (228.0f - vw_ink(r)) * sx, v * sy, sx, sy);
            }
        }
    }

    c = front_end::game_call_at(rdram, ctx, game::fn::BeginImageDrawing,
                                {c, 6, front_end::screen_width(rdram), front_end::screen_height(rdram)});
    c = front_end::draw_game_text(rdram, ctx, c, vw_kCredits[static_cast<std::size_t>(w.selected)], 160.0f, 149.0f, 0.5f,
                                  0xC8BFA8, w.alpha, false, true);

    const int choose = find_ui_art("dlg_choose"), back = find_ui_art("dlg_back");
    const float wc = vw_ink(choose), wb = vw_ink(back);
    // Centres the two hints as a pair, at 0.85 scale with a gap of 12. Inked widths of 40 and 30
    // make 71.5 in all, so the pair starts at 124.25.
    const float x0 = 160.0f - (0.85f * (wc + wb) + 12.0f) / 2.0f;
    c = emit_sprite_mode(rdram, c, 0xF2E6C8u << 8 | A);
    c = vw_art(rdram, c, choose, x0 * sx, 158.325f * sy, 0.85f * sx, 0.85f * sy);
    c = vw_art(rdram, c, back, (x0 + 0.85f * wc + 12.0f) * sx, 158.325f * sy, 0.85f * sx, 0.85f * sy);
    return c;
}

}  // namespace morva
