/*
 * Rewrites one input sample in place before the game sees it, taking out what native menus and
 * conversations use and adding presses made on their behalf. Menus and hooks set modes, masks and
 * deadlines through the small setters; apply_menu_rules reads them on each sample and leaves menu
 * presses and quicksave requests for the take functions to collect. What the setters share with it
 * is atomic. The plain variables belong to apply_menu_rules and its helper, so samples must not
 * run at the same time.
 */
#include "menu_rules.h"

#include <atomic>
#include <cmath>

#include "buttons.h"
#include "input_clock.h"
#include "settings.h"

namespace morva::input {
namespace {

// A capture or flick request lapses after this long, so a menu must keep renewing it while open.
// If it stops, the buttons go back to the game by themselves.
constexpr int64_t window_ms = 250;
constexpr int64_t first_repeat_ms = 380;
constexpr int64_t repeat_ms = 85;
constexpr int64_t pulse_ms = 100;
constexpr int64_t inject_ms = 90;
constexpr float stick_press = 0.6f;
constexpr float flick = 0.7f;

std::atomic<int> g_play_mode{0};
std::atomic<int> g_conversation_mode{0};
std::atomic<bool> g_stick_paging{false};
// -1 means no choice yet, so the saved setting applies; 0 and 1 override it.
std::atomic<int> g_card_override{-1};
std::atomic<uint16_t> g_capture_mask{0};
std::atomic<int64_t> g_capture_deadline{0};
uint16_t g_previous_captured = 0;
int64_t g_repeat_up = 0, g_repeat_down = 0;
// Collects button bits and flick flags over several samples until take_menu_presses empties it.
std::atomic<uint32_t> g_pending{0};
std::atomic<int64_t> g_flick_deadline{0};
bool g_flick_latch = false;
uint16_t g_pulse_word = 0;
int64_t g_pulse_end = 0;
std::atomic<uint16_t> g_injected{0};
std::atomic<int64_t> g_injected_end{0};
std::atomic<bool> g_quicksave{false};
std::atomic<bool> g_skipping{false};
bool g_start_latch = false;
bool g_previous_start = false, g_previous_c_left = false, g_previous_l = false;

void flip_controls_card() {
    const bool visible = !controls_card_visible();
    g_card_override.store(visible ? 1 : 0);
    settings::save_controls_card(visible);
}

// A held D-pad direction inside a capture: a press at once, the next after 380 ms, then
// one every 85 ms.
void repeat(uint16_t bit, uint16_t captured, uint16_t& fresh, int64_t& deadline, int64_t now) {
    // With a press at 1000 ms the first repeat is due at 1380. If the sample that sees it comes at
    // 1390, the next is due at 1475: the delay counts from the sample, so late samples do not
    // cause a burst.
    if (!(captured & bit)) return;
    if (fresh & bit) {
        deadline = now + first_repeat_ms;
    } else if (now >= deadline) {
        fresh |= bit;
        deadline = now + repeat_ms;
    }
}

}  // namespace

bool controls_card_visible() {
    const int o = g_card_override.load();
    if (o == 0 || o == 1) return o == 1;
    return settings::graphics().controls_card;
}

void set_controls_card(bool visible) {
    g_card_override.store(visible ? 1 : 0);
    settings::save_controls_card(visible);
}

void set_play_mode(int mode) { g_play_mode.store(mode); }
void set_conversation_mode(int mode) { g_conversation_mode.store(mode); }
bool conversation_skipping() { return g_skipping.load(); }
void set_stick_paging(bool on) { g_stick_paging.store(on); }

// A mask of 0 ends the capture and drops presses nobody took, so they cannot leak into the next
// menu.
void set_menu_capture(uint16_t mask) {
    g_capture_mask.store(mask);
    if (mask != 0) {
        g_capture_deadline.store(now_ms() + window_ms);
    } else {
        g_capture_deadline.store(0);
        g_pending.store(0);
    }
}

// Reads and clears in one atomic step, so a press is delivered once and one arriving at the same
// moment is not lost.
uint32_t take_menu_presses() { return g_pending.exchange(0); }

void capture_stick_flicks(bool on) { g_flick_deadline.store(on ? now_ms() + window_ms : 0); }

// A second call replaces the word and restarts the 90 ms instead of adding to the first.
void inject_buttons(uint16_t word) {
    g_injected.store(word);
    g_injected_end.store(now_ms() + inject_ms);
}

bool take_quicksave_request() { return g_quicksave.exchange(false); }

// The order of the steps matters, since each works on the word the previous one left. Returns true
// when START was hidden from this sample.
bool apply_menu_rules(uint16_t& word, float& stick_y, float camera_x) {
    const int64_t now = now_ms();
    const int play = g_play_mode.load();
    const int conversation = g_conversation_mode.load();
    const bool paging = g_stick_paging.load();

    // 1. Play mode: View shows or hides the controls card, L asks for a quick save.
    const bool c_left = word & button::c_left;
    // Both buttons are read before being masked out, so the edge checks follow the real button and
    // holding it acts once.
    const bool l = word & button::l;
    if (play != 0) {
        if (c_left && !g_previous_c_left) flip_controls_card();
        if (play == 1 && conversation == 0 && l && !g_previous_l) g_quicksave.store(true);
        word &= static_cast<uint16_t>(~(button::c_left | button::l));
    }
    g_previous_c_left = c_left;
    g_previous_l = l;

    // 2. Menu capture.
    const uint16_t mask = g_capture_mask.load();
    uint16_t captured = word & mask;
    if (now < g_capture_deadline.load()) {
        // A stick pushed past 0.6 counts as the D-pad direction, and so shares its edge detection
        // and repeat.
        if (stick_y > stick_press && (mask & button::d_up)) captured |= button::d_up;
        if (stick_y < -stick_press && (mask & button::d_down)) captured |= button::d_down;
        uint16_t fresh = captured & static_cast<uint16_t>(~g_previous_captured);
        repeat(button::d_up, captured, fresh, g_repeat_up, now);
        repeat(button::d_down, captured, fresh, g_repeat_down, now);
        g_pending.fetch_or(fresh);
        word &= static_cast<uint16_t>(~mask);
        // The stick is silenced only when the menu takes up or down and the push passes the
        // threshold; smaller movement still reaches the game.
        if ((mask & (button::d_up | button::d_down)) && std::fabs(stick_y) > stick_press) stick_y = 0.0f;
    }
    // Updated even when the window has lapsed, so a masked button other than up or down that stays
    // held is not a new press when the same mask is renewed.
    g_previous_captured = captured;

    // 3. Right-stick flicks while paging.
    if (paging) {
        // Cleared first, so while paging the game gets L and R only from a flick's pulse or an
        // injected word.
        word &= static_cast<uint16_t>(~(button::l | button::r));
        const bool right = camera_x > flick;
        const bool left = camera_x < -flick;
        // The stick must come back within 0.7 before another flick counts, so holding it over
        // turns one page.
        if (!right && !left) {
            g_flick_latch = false;
        } else if (!g_flick_latch) {
            g_flick_latch = true;
            // A native menu that asked for flicks gets a flag. Otherwise the game gets a short
            // button press: camera_x at 0.9 at 2000 ms holds R in samples up to 2099.
            if (now < g_flick_deadline.load()) {
                g_pending.fetch_or(right ? flick_right : flick_left);
            } else {
                g_pulse_word = right ? button::r : button::l;
                g_pulse_end = now + pulse_ms;
            }
        }
        if (now < g_pulse_end) word |= g_pulse_word;
    }

    // 4. Injected buttons.
    if (now < g_injected_end.load()) word |= g_injected.load();

    // 5. Conversations: START skips; a START held into or out of one stays hidden.
    const bool start = word & button::start;
    bool start_taken = false;
    if (conversation != 0 && play != 2) {
        // Each new press toggles skipping, so a second one stops it.
        if (start && !g_previous_start && conversation == 1) g_skipping.store(!g_skipping.load());
        // Latched in every sample of the conversation and released only with the button, so a
        // START still held when it ends does not reach the game.
        if (start) g_start_latch = true;
        word &= static_cast<uint16_t>(~button::c_left);
    }
    if (!start) g_start_latch = false;
    if (g_start_latch && start) {
        word &= static_cast<uint16_t>(~button::start);
        start_taken = true;
    }
    g_previous_start = start;
    // Skipping ends as soon as the mode is no longer 1, so no automatic A presses run on past the
    // conversation.
    if (conversation != 1) g_skipping.store(false);

    // 6. Skipping presses A for the player, 60 ms down, 60 ms up.
    if (g_skipping.load() && (now_ns() / 60000000) % 2 == 0) word |= button::a;

    // 7. Paging: LT arrives as View.
    if (paging) {
        // Done last because steps 1 and 5 strip c_left, which would also remove the one made here.
        // The player's own View is dropped while paging.
        const bool z = word & button::z;
        word &= static_cast<uint16_t>(~(button::z | button::c_left));
        if (z) word |= button::c_left;
    }
    return start_taken;
}

// Returns all state to its starting values without touching the saved settings.
void reset_menu_rules_for_test() {
    g_play_mode = 0;
    g_conversation_mode = 0;
    g_stick_paging = false;
    g_card_override = -1;
    g_capture_mask = 0;
    g_capture_deadline = 0;
    g_previous_captured = 0;
    g_repeat_up = g_repeat_down = 0;
    g_pending = 0;
    g_flick_deadline = 0;
    g_flick_latch = false;
    g_pulse_word = 0;
    g_pulse_end = 0;
    g_injected = 0;
    g_injected_end = 0;
    g_quicksave = false;
    g_skipping = false;
    g_start_latch = false;
    g_previous_start = g_previous_c_left = g_previous_l = false;
}

}  // namespace morva::input
