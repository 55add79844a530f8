/*
 * Collects SDL key, mouse and wheel events into state that other code polls at its own pace.
 * on_pointer_event writes motion, clicks, wheel deadlines and the binding queue under
 * g_pointer_mutex; the query functions read them back, with positions mapped to the 320x240
 * screen. The look, position and binding queries also read the scripted input file, before they
 * take that mutex. Clicks and motions carry serials, so a caller can tell a new one from one it
 * has already handled. Menu targets and wheel notches end by deadline, not by a release event.
 */
#include "pointer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "controls.h"
#include "input_clock.h"
#include "scripted_input.h"

namespace morva::input {
namespace {

// Motion reaches the camera only while somebody polls mouse look.
constexpr int64_t look_poll_gap_ms = 199;
// A notch has no release event, so it stands as a press for this long: 120 ms, in nanoseconds to
// match now_ns.
constexpr int64_t wheel_hold_ns = 120 * 1000000ll;
constexpr int64_t targets_life_ms = 250;
constexpr uint32_t scripted_serial_bit = 1u << 31;

struct Spot {
    int x = 0, y = 0, w = 0, h = 0;
};

std::mutex g_pointer_mutex;
Spot g_motion;
int g_motion_serial = 0;
Spot g_click;
int g_click_serial = 0;
int g_dx = 0, g_dy = 0;
std::atomic<int64_t> g_last_look_poll_ms{0};
std::atomic<uint8_t> g_look_wanted{0};
int64_t g_wheel_deadline_ns[2] = {0, 0};
uint8_t g_scene = 0;
std::deque<uint32_t> g_queue;
// The scripted held words seen by the last next_binding_event call; comparing against them turns a
// lasting hold into a single press.
std::vector<uint32_t> g_previous_held;
std::vector<std::array<float, 4>> g_targets;
int64_t g_targets_deadline_ms = 0;
// The latch marks a press that has been judged already; g_left_counts keeps the verdict until the
// release.
bool g_left_latch = false;
bool g_left_counts = false;
// Touched only by pointer_position.
std::mutex g_scripted_mutex;
float g_scripted_x = -1, g_scripted_y = -1;
int g_scripted_serial = 0;

// The caller holds g_pointer_mutex. Outside scene 1 the word is dropped, so ordinary play does not
// fill the queue.
void queue_if_listening(uint32_t word) {
    if (g_scene == 1) g_queue.push_back(word);
}

bool window_size(uint32_t window_id, int* w, int* h) {
    SDL_Window* window = SDL_GetWindowFromID(window_id);
    if (!window) return false;
    SDL_GetWindowSize(window, w, h);
    return true;
}

// Where a left press counts (pointer mutex held).
bool press_counts(float scripted_x, float scripted_y) {
    // Without a live target list the press counts wherever it lands.
    if (now_ms() >= g_targets_deadline_ms) return true;
    float x = scripted_x, y = scripted_y;
    // A scripted point is already in game-screen units. The device pointer is in window pixels, so
    // it is mapped with the window size stored at the last motion, or at the last click when no
    // motion has been recorded.
    if (!(scripted_x >= 0)) {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        const Spot& size = g_motion.h > 0 ? g_motion : g_click;
        if (size.h <= 0 || size.w <= 0) return true;
        map_to_game_screen(static_cast<float>(mx), static_cast<float>(my), size.w, size.h, &x, &y);
    }
    if (x < 0) return true;
    // Left and top edges are inside, right and bottom edges are not, so a point on the shared edge
    // of two touching rectangles belongs to one of them. An empty live list matches nothing.
    return std::any_of(g_targets.begin(), g_targets.end(), [&](const std::array<float, 4>& r) {
        return r[0] <= x && x < r[2] && r[1] <= y && y < r[3];
    });
}

}  // namespace

// Fits the largest 4:3 picture into the window, centres it and undoes that scaling. In a 1280x720
// window s is min(4, 3) = 3, the picture is 960 wide and left is 160, so px 640 gives x 160 and px
// 100, in the bar, gives -20. Results are not clamped, and w and h must be above 0 because s is a
// divisor.
void map_to_game_screen(float px, float py, int w, int h, float* x, float* y) {
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float sx = fw / 320.0f;
    const float sy = fh / 240.0f;
    const float s = std::min(sx, sy);
    const float used_w = 320.0f * s;
    const float used_h = 240.0f * s;
    const float left = (fw - used_w) / 2.0f;
    const float top = (fh - used_h) / 2.0f;
    *x = (px - left) / s;
    *y = (py - top) / s;
}

void on_pointer_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN: {
            if (e.key.repeat) break;
            std::lock_guard lock(g_pointer_mutex);
            queue_if_listening(controls::make_binding(controls::kind_key, static_cast<uint32_t>(e.key.keysym.scancode)));
            break;
        }
        case SDL_MOUSEMOTION: {
            int w = 0, h = 0;
            // Relative mode has no meaningful pointer position, so the last one from before the
            // capture stays in place.
            if (!SDL_GetRelativeMouseMode() && window_size(e.motion.windowID, &w, &h)) {
                std::lock_guard lock(g_pointer_mutex);
                g_motion = {e.motion.x, e.motion.y, w, h};
                g_motion_serial++;
            }
            // Dropping motion that nobody polls keeps a long pause from turning into one big
            // camera jump. With the last poll at 1000 ms, motion at 1199 is added and motion at
            // 1200 is not.
            if (now_ms() - g_last_look_poll_ms.load() <= look_poll_gap_ms) {
                std::lock_guard lock(g_pointer_mutex);
                g_dx += e.motion.xrel;
                g_dy += e.motion.yrel;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN: {
            int w = 0, h = 0;
            // Only a left press with a visible pointer becomes a click, while any button can be
            // queued as a binding below.
            const bool record = e.button.button == SDL_BUTTON_LEFT && !SDL_GetRelativeMouseMode() &&
                                window_size(e.button.windowID, &w, &h);
            std::lock_guard lock(g_pointer_mutex);
            queue_if_listening(controls::make_binding(controls::kind_mouse, e.button.button));
            if (record) {
                g_click = {e.button.x, e.button.y, w, h};
                g_click_serial++;
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.y == 0) break;
            const bool flipped = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
            // Direction 0 is up. A positive y gives 0, or 1 when SDL reports the wheel as flipped,
            // because the sign is then reversed.
            const int dir = (e.wheel.y > 0) != flipped ? 0 : 1;
            std::lock_guard lock(g_pointer_mutex);
            g_wheel_deadline_ns[dir] = now_ns() + wheel_hold_ns;
            queue_if_listening(controls::make_binding(controls::kind_wheel, static_cast<uint32_t>(dir)));
            break;
        }
        default: break;
    }
}

void update_mouse_capture() {
    // Decided at the first call and kept for the whole run: a scripted gamepad leaves the real
    // mouse free unless the mouse test switch is set.
    static const bool forbidden = pad_file_configured() && !mouse_test_switch();
    const bool relative = SDL_GetRelativeMouseMode() == SDL_TRUE;
    bool want = false;
    if (g_look_wanted.load() && !forbidden) {
        // Takes only the controls mutex (and loads the controls on first use).
        if (controls::mouse_look()) want = SDL_GetKeyboardFocus() != nullptr || mouse_test_switch();
    }
    if (want == relative) return;
    // On failure SDL's mode is unchanged, so the next call sees the same difference and tries
    // again.
    if (SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE) != 0) return;
    if (controls_log()) {
        std::printf("Controls: mouse %s\n", want ? "captured for the camera" : "released");
        std::fflush(stdout);
    }
}

void set_mouse_look_wanted(bool wanted) { g_look_wanted.exchange(wanted ? 1 : 0); }

// Takes and clears the motion gathered since the last call, adds the scripted rate, then scales.
// With sensitivity 2, a dx of 30 gives 30 * 0.1 * 2 = 6. Y is negated by the scale, and once more
// when inverted.
void mouse_look_delta(float* x, float* y) {
    // Marks the poll that lets on_pointer_event gather motion for the next 199 ms.
    g_last_look_poll_ms.exchange(now_ms());
    // The settings are fetched before the pointer mutex is taken, so this function does not nest
    // the controls mutex inside it.
    const bool look = controls::mouse_look();
    const float sensitivity = controls::mouse_sensitivity();
    const bool invert = controls::mouse_invert_y();
    int dx, dy;
    {
        std::lock_guard lock(g_pointer_mutex);
        dx = g_dx;
        dy = g_dy;
        g_dx = g_dy = 0;
    }
    const ScriptedInput scripted = read_input_file();
    // Scripted rates are per second and one call stands for a sixtieth of one: 600 adds 10 units
    // per call, however often calls come.
    float rx = scripted.look_x / 60.0f + static_cast<float>(dx);
    rx = rx * 0.1f;
    rx = rx * sensitivity;
    float ry = scripted.look_y / 60.0f + static_cast<float>(dy);
    ry = ry * -0.1f;
    ry = ry * sensitivity;
    if (invert) ry = -ry;
    // The gathered motion was cleared above even with look switched off, so it cannot surface when
    // look is switched on again.
    if (!look) rx = ry = 0.0f;
    if (x) *x = rx;
    if (y) *y = ry;
}

bool pointer_click(float* x, float* y, int* serial) {
    std::lock_guard lock(g_pointer_mutex);
    if (g_click_serial == 0 || g_click.h <= 0) return false;
    float gx, gy;
    map_to_game_screen(static_cast<float>(g_click.x), static_cast<float>(g_click.y), g_click.w, g_click.h, &gx, &gy);
    if (x) *x = gx;
    if (y) *y = gy;
    if (serial) *serial = g_click_serial;
    return true;
}

// A scripted point with x of 0 or more takes precedence over the device pointer.
bool pointer_position(float* x, float* y, int* serial) {
    const ScriptedInput scripted = read_input_file();
    if (scripted.point_x >= 0) {
        int s;
        {
            std::lock_guard lock(g_scripted_mutex);
            // The serial moves only when the point changes, as a real pointer's would. The stored
            // start of -1 differs from any accepted x, so the first point gets serial 1.
            if (scripted.point_x != g_scripted_x || scripted.point_y != g_scripted_y) {
                g_scripted_serial++;
                g_scripted_x = scripted.point_x;
                g_scripted_y = scripted.point_y;
            }
            s = g_scripted_serial;
        }
        if (x) *x = scripted.point_x;
        if (y) *y = scripted.point_y;
        // The top bit keeps scripted serials apart from device ones: serial 1 goes out as
        // 0x80000001, a negative int.
        if (serial) *serial = static_cast<int>(static_cast<uint32_t>(s) | scripted_serial_bit);
        return true;
    }
    std::lock_guard lock(g_pointer_mutex);
    if (g_motion_serial == 0 || g_motion.h <= 0) return false;
    float gx, gy;
    map_to_game_screen(static_cast<float>(g_motion.x), static_cast<float>(g_motion.y), g_motion.w, g_motion.h, &gx, &gy);
    if (x) *x = gx;
    if (y) *y = gy;
    if (serial) *serial = g_motion_serial;
    return true;
}

// The list has to be set again within 250 ms to stay in force. A count of 0 differs from a
// negative one: it leaves a live empty list, which blocks presses on the picture, while a negative
// count lifts the restriction.
void set_pointer_targets(const float* rects, int count) {
    std::lock_guard lock(g_pointer_mutex);
    g_targets.clear();
    if (count < 0) {
        g_targets_deadline_ms = 0;
        return;
    }
    if (rects)
        for (int i = 0; i < count; i++) g_targets.push_back({rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]});
    g_targets_deadline_ms = now_ms() + targets_life_ms;
}

void set_pointer_scene(int scene) {
    std::lock_guard lock(g_pointer_mutex);
    g_scene = static_cast<uint8_t>(scene);
    // Presses queued before the change must not be taken as the answer to a new rebinding prompt.
    g_queue.clear();
}

// Hands out one queued press per call, so a caller drains it by calling until false. A null word
// still consumes the event.
bool next_binding_event(uint32_t* word) {
    const ScriptedInput scripted = read_input_file();
    std::lock_guard lock(g_pointer_mutex);
    if (g_scene == 1) {
        for (uint32_t h : scripted.held) {
            // Only words absent from the previous reading are queued: after a reading of A, a
            // reading of A and B queues B alone.
            const bool seen = std::any_of(g_previous_held.begin(), g_previous_held.end(),
                                          [&](uint32_t p) { return controls::same_input(p, h); });
            if (!seen) g_queue.push_back(h);
        }
    }
    // Updated in every scene, so an input seen held before the rebinding screen opened is not
    // reported as a fresh press.
    g_previous_held = scripted.held;
    if (g_queue.empty()) return false;
    if (word) *word = g_queue.front();
    g_queue.pop_front();
    return true;
}

// Judges a press once, at the first call with down set, and repeats that verdict until a call with
// down false. A press begun on a target therefore still counts after sliding off it, and one begun
// outside does not start counting by sliding on.
bool left_button_counts(bool down, float scripted_x, float scripted_y) {
    std::lock_guard lock(g_pointer_mutex);
    if (!down) {
        g_left_latch = false;
        g_left_counts = false;
        return false;
    }
    if (!g_left_latch) {
        g_left_latch = true;
        g_left_counts = press_counts(scripted_x, scripted_y);
    }
    return g_left_counts;
}

bool wheel_held(int direction) {
    std::lock_guard lock(g_pointer_mutex);
    return now_ns() < g_wheel_deadline_ns[direction == 0 ? 0 : 1];
}

void reset_pointer_for_test() {
    std::lock_guard lock(g_pointer_mutex);
    g_motion = {};
    g_motion_serial = 0;
    g_click = {};
    g_click_serial = 0;
    g_dx = g_dy = 0;
    g_last_look_poll_ms.store(0);
    g_look_wanted.store(0);
    g_wheel_deadline_ns[0] = g_wheel_deadline_ns[1] = 0;
    g_scene = 0;
    g_queue.clear();
    g_previous_held.clear();
    g_targets.clear();
    g_targets_deadline_ms = 0;
    g_left_latch = g_left_counts = false;
    // Taking this second lock inside the first cannot deadlock with pointer_position, which
    // releases the scripted mutex before it takes the pointer mutex.
    std::lock_guard lock2(g_scripted_mutex);
    g_scripted_x = g_scripted_y = -1;
    g_scripted_serial = 0;
}

}  // namespace morva::input
