/*
 * Merges the active gamepad, the keyboard and mouse actions and a scripted pad into one sample for
 * controller 0. get_input does this in that order, so later sources can override the sticks while
 * button bits add up; it then applies the menu rules and stores the results in atomics that the
 * small query functions read. The open pads and the active one are shared under g_mutex. Pads are
 * opened by a single scan on the first poll_input and after that by SDL device events.
 */
#include "controllers.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "buttons.h"
#include "controls.h"
#include "menu_rules.h"
#include "renderer_requests.h"
#include "scripted_input.h"

namespace morva::input {
namespace {

// Raw axis units, about 0.49 of full travel. pad_has_input uses it to decide whether a pad is in
// use, so a drifting stick does not take over.
constexpr int16_t input_threshold = 16000;
constexpr float trigger_press = 0.3f;
constexpr float active_stick = 0.3f;
constexpr float dead_zone = 0.15f;

// Guards g_pads and g_active. It is not recursive: open_new_controllers, remove_pad,
// read_active_pad and switch_active_pad do not lock it, and their callers here hold it already.
std::mutex g_mutex;
std::vector<SDL_GameController*> g_pads;
SDL_GameController* g_active = nullptr;
std::atomic<bool> g_first_poll_done{false};

// -1 until some device has been used, then 0 for a gamepad and 1 for keyboard or mouse.
std::atomic<int> g_keyboard_mode{-1};
std::atomic<bool> g_pad_b{false};
std::atomic<float> g_camera_x{0}, g_camera_y{0};
std::atomic<bool> g_camera_reset{false};
std::atomic<bool> g_ff_toggled{false}, g_ff_key{false};
std::atomic<bool> g_c_up{false}, g_start{false};
std::atomic<uint16_t> g_last_buttons{0};
std::atomic<float> g_last_x{0}, g_last_y{0};
bool g_previous_ff_press = false;
std::atomic<bool> g_blocked{false};

SDL_JoystickID instance_of(SDL_GameController* pad) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

const char* name_of(SDL_GameController* pad) {
    const char* n = SDL_GameControllerName(pad);
    return n ? n : "";
}

// Axis to -1..1 with the dead zone applied.
float stick_axis(SDL_GameController* pad, SDL_GameControllerAxis axis, bool negate) {
    float v = static_cast<float>(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f;
    // SDL's lowest axis value is -32768, which the division turns into slightly less than -1.
    v = std::clamp(v, -1.0f, 1.0f);
    if (negate) v = -v;
    const float m = std::fabs(v);
    if (m < dead_zone) return 0.0f;
    const float over = m - dead_zone;
    // Stretches what lies beyond the dead zone back to 0..1, so the stick starts from zero without
    // a jump: 0.575 gives 0.425 / 0.85 = 0.5, and 1 stays 1.
    const float scaled = over / (1.0f - dead_zone);
    return v < 0 ? -scaled : scaled;
}

bool trigger(SDL_GameController* pad, SDL_GameControllerAxis axis) {
    return static_cast<float>(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f > trigger_press;
}

void remove_pad(SDL_JoystickID id) {
    const auto it = std::find_if(g_pads.begin(), g_pads.end(), [&](SDL_GameController* p) { return instance_of(p) == id; });
    if (it != g_pads.end()) {
        // The active pointer is cleared before the pad is closed, and the line after the block
        // then falls back to the pad that was opened first among those left.
        if (*it == g_active) g_active = nullptr;
        SDL_GameControllerClose(*it);
        g_pads.erase(it);
    }
    if (!g_active && !g_pads.empty()) g_active = g_pads.front();
}

struct PadSample {
    uint16_t word = 0;
    float x = 0, y = 0, cx = 0, cy = 0;
    bool b = false, camera_reset = false, ff_press = false, active = false;
};

PadSample read_active_pad() {
    PadSample s;
    SDL_GameController* p = g_active;
    if (!p) return s;
    struct Map {
        SDL_GameControllerButton from;
        uint16_t to;
    };
    static constexpr Map map[] = {
        {SDL_CONTROLLER_BUTTON_A, button::a},           {SDL_CONTROLLER_BUTTON_B, button::b},
        {SDL_CONTROLLER_BUTTON_X, button::c_down},      {SDL_CONTROLLER_BUTTON_Y, button::c_up},
        {SDL_CONTROLLER_BUTTON_BACK, button::c_left},   {SDL_CONTROLLER_BUTTON_START, button::start},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, button::d_up},  {SDL_CONTROLLER_BUTTON_DPAD_DOWN, button::d_down},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, button::d_left}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, button::d_right},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, button::l}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, button::r},
    };
    for (const Map& m : map)
        if (SDL_GameControllerGetButton(p, m.from)) s.word |= m.to;
    // Kept apart from the word because the word later takes in keyboard and scripted presses,
    // while pad_b_held reports the gamepad alone.
    s.b = SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_B) != 0;
    if (trigger(p, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) s.word |= button::z;
    if (trigger(p, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) s.word |= button::c_right;
    s.camera_reset = SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_RIGHTSTICK) != 0;
    s.ff_press = SDL_GameControllerGetButton(p, SDL_CONTROLLER_BUTTON_LEFTSTICK) != 0;
    s.x = stick_axis(p, SDL_CONTROLLER_AXIS_LEFTX, false);
    // SDL counts down as positive; the sample counts up as positive, as the move_up action does.
    s.y = stick_axis(p, SDL_CONTROLLER_AXIS_LEFTY, true);
    s.cx = stick_axis(p, SDL_CONTROLLER_AXIS_RIGHTX, false);
    s.cy = stick_axis(p, SDL_CONTROLLER_AXIS_RIGHTY, true);
    // The sticks are compared after the dead zone is taken out, so 0.3 here is about 0.405 of real
    // travel. Camera reset and fast-forward presses do not count as activity.
    s.active = s.word != 0 || std::fabs(s.x) > active_stick || std::fabs(s.y) > active_stick ||
               std::fabs(s.cx) > active_stick || std::fabs(s.cy) > active_stick;
    return s;
}

void switch_active_pad() {
    // The active pad keeps its place as long as it shows input; another one takes over only when
    // it is idle and the other is being used.
    if (g_pads.size() < 2 || (g_active && pad_has_input(g_active))) return;
    for (SDL_GameController* p : g_pads) {
        if (p == g_active || !pad_has_input(p)) continue;
        g_active = p;
        std::printf("Controller: now %s\n", name_of(p));
        std::fflush(stdout);
        return;
    }
}

}  // namespace

void open_new_controllers() {
    if (!real_pads_used()) return;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++) {
        if (!SDL_IsGameController(i)) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // Compares instance ids, since a device index can change when pads come and go. This makes
        // repeated scans harmless: a pad that is already open is skipped.
        if (std::any_of(g_pads.begin(), g_pads.end(), [&](SDL_GameController* p) { return instance_of(p) == id; }))
            continue;
        SDL_GameController* pad = SDL_GameControllerOpen(i);
        if (!pad) continue;
        g_pads.push_back(pad);
        std::printf("Controller: %s\n", name_of(pad));
        std::fflush(stdout);
        if (!g_active) g_active = pad;
    }
}

void poll_input() {
    if (g_first_poll_done.exchange(true)) return;
    std::lock_guard lock(g_mutex);
    open_new_controllers();
}

void on_controller_event(const SDL_Event& e) {
    if (e.type == SDL_CONTROLLERDEVICEADDED) {
        std::lock_guard lock(g_mutex);
        open_new_controllers();
    } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
        std::lock_guard lock(g_mutex);
        // For a removal SDL puts the instance id in which; for an added device it is an index,
        // which the full scan above does not need.
        remove_pad(e.cdevice.which);
    }
}

// Takes no lock, because switch_active_pad calls it with g_mutex held.
bool pad_has_input(SDL_GameController* pad) {
    if (!pad) return false;
    for (int b = 0; b <= 20; b++)
        if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b))) return true;
    for (int a = 0; a < 6; a++) {
        const int16_t v = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(a));
        if (v > input_threshold || v < -input_threshold) return true;
    }
    return false;
}

bool get_input(int controller, uint16_t* buttons, float* x, float* y) {
    if (controller != 0) return false;
    PadSample s;
    {
        std::lock_guard lock(g_mutex);
        switch_active_pad();
        s = read_active_pad();
    }
    g_pad_b.store(s.b);

    // Keyboard and mouse, through the rebindable actions.
    using namespace controls;
    static constexpr struct {
        int action;
        uint16_t bit;
    } action_bits[] = {
        {a, button::a},       {b, button::b},          {lt, button::z},          {menu, button::start},
        {lb, button::l},      {rb, button::r},         {controls::y, button::c_up}, {controls::x, button::c_down},
        {view, button::c_left}, {rt, button::c_right}, {dpad_up, button::d_up},  {dpad_down, button::d_down},
        {dpad_left, button::d_left}, {dpad_right, button::d_right},
    };
    bool held[action_count];
    // Read once into an array, so the button bits, the sticks and the device choice below agree on
    // what was held.
    for (int i = 0; i < action_count; i++) held[i] = action_held(i);
    for (const auto& ab : action_bits)
        if (held[ab.action]) s.word |= ab.bit;
    // Keys give full deflection and replace the stick value. Down and left are applied last, so
    // they win when opposite keys are held.
    if (held[move_up]) s.y = 1.0f;
    if (held[move_right]) s.x = 1.0f;
    if (held[camera_up]) s.cy = 1.0f;
    if (held[camera_right]) s.cx = 1.0f;
    if (held[move_down]) s.y = -1.0f;
    if (held[move_left]) s.x = -1.0f;
    if (held[camera_down]) s.cy = -1.0f;
    if (held[camera_left]) s.cx = -1.0f;
    if (held[camera_reset]) s.camera_reset = true;
    const bool ff_key = held[fast_forward];

    // The scripted gamepad.
    if (const auto pad = read_pad_file()) {
        if (pad->word != 0 || pad->stick_x != 0 || pad->stick_y != 0) s.active = true;
        // Only the low 16 bits are game buttons; the camera reset and fast-forward flags are
        // tested on the full word.
        s.word |= static_cast<uint16_t>(pad->word & 0xFFFF);
        if (pad->word & pad_camera_reset) s.camera_reset = true;
        if (pad->word & pad_fast_forward) s.ff_press = true;
        // One nonzero axis replaces both: a scripted (0.5, 0) also sets y to 0, even with move_up
        // held.
        if (pad->stick_x != 0 || pad->stick_y != 0) {
            s.x = pad->stick_x;
            s.y = pad->stick_y;
        }
        if (pad->has_camera && (pad->camera_x != 0 || pad->camera_y != 0)) {
            s.cx = pad->camera_x;
            s.cy = pad->camera_y;
        }
    }

    // Which device the player uses; fast-forward alone does not tell.
    if (s.active) {
        g_keyboard_mode.store(0);
    } else if (std::any_of(held, held + camera_reset + 1, [](bool h) { return h; })) {
        g_keyboard_mode.store(1);
    }

    g_camera_x.store(s.cx);
    g_camera_y.store(s.cy);
    g_camera_reset.store(s.camera_reset);
    // Toggles on the press edge, so holding the stick button through many calls switches
    // fast-forward once.
    if (s.ff_press && !g_previous_ff_press) g_ff_toggled.store(!g_ff_toggled.load());
    g_previous_ff_press = s.ff_press;
    g_ff_key.store(ff_key);
    g_c_up.store((s.word & button::c_up) != 0);
    g_start.store((s.word & button::start) != 0);

    if (apply_menu_rules(s.word, s.y, s.cx)) g_start.store(false);

    const bool blocked = g_blocked.load();
    const uint16_t word = blocked ? 0 : s.word;
    const float sx = blocked ? 0.0f : s.x;
    const float sy = blocked ? 0.0f : s.y;
    // The real values are kept even while the game is blocked and receives zeros, so last_sample
    // still shows what the player does.
    g_last_buttons.store(s.word);
    g_last_x.store(s.x);
    g_last_y.store(s.y);
    if (buttons) *buttons = word;
    if (x) *x = sx;
    if (y) *y = sy;
    return true;
}

void set_rumble(int controller, bool on) {
    if (controller != 0) return;
    // Held through the SDL call so that the pad cannot be closed by a removal event in the
    // meantime.
    std::lock_guard lock(g_mutex);
    if (!g_active) return;
    if (on)
        SDL_GameControllerRumble(g_active, 0xFFFF, 0xFFFF, 0xFFFFFFFF);
    else
        SDL_GameControllerRumble(g_active, 0, 0, 0);
}

bool keyboard_mode() {
    const int mode = g_keyboard_mode.load();
    // Before any device has been used, the answer is keyboard unless a gamepad is active.
    if (mode != -1) return mode == 1;
    std::lock_guard lock(g_mutex);
    return g_active == nullptr;
}

bool pad_b_held() { return g_pad_b.load(); }
bool start_held() { return g_start.load(); }
bool c_up_held() { return g_c_up.load(); }
void camera_stick(float* x, float* y) {
    if (x) *x = g_camera_x.load();
    if (y) *y = g_camera_y.load();
}
bool camera_reset_held() { return g_camera_reset.load(); }
bool fast_forward_active() { return g_ff_toggled.load() || g_ff_key.load(); }
void last_sample(uint16_t* buttons, float* x, float* y) {
    if (buttons) *buttons = g_last_buttons.load();
    if (x) *x = g_last_x.load();
    if (y) *y = g_last_y.load();
}
void set_game_input_blocked(bool blocked) { g_blocked.store(blocked); }

int open_pad_count() {
    std::lock_guard lock(g_mutex);
    return static_cast<int>(g_pads.size());
}

// The lock covers only the read; the pointer is valid until remove_pad or the test reset closes
// that pad.
SDL_GameController* active_pad() {
    std::lock_guard lock(g_mutex);
    return g_active;
}

void reset_controllers_for_test() {
    std::lock_guard lock(g_mutex);
    for (SDL_GameController* p : g_pads) SDL_GameControllerClose(p);
    g_pads.clear();
    g_active = nullptr;
    // Lets the next poll_input scan for pads again.
    g_first_poll_done = false;
    g_keyboard_mode = -1;
    g_pad_b = false;
    g_camera_x = g_camera_y = 0;
    g_camera_reset = false;
    g_ff_toggled = g_ff_key = false;
    g_c_up = g_start = false;
    g_last_buttons = 0;
    g_last_x = g_last_y = 0;
    g_previous_ff_press = false;
    g_blocked = false;
}

}  // namespace morva::input
