/*
 * Holds which keys, mouse buttons and wheel directions drive each action, and answers whether an
 * action's input is down right now. The store fills itself on first use: loaded_lock takes the
 * mutex and calls load, which sets the defaults and then lays settings.json's controls section
 * over them. Setters change the store under that lock and write the whole section back at once.
 * action_held copies an action's two words out of the store, then checks them against the scripted
 * input, SDL's live state and the wheel.
 */
#include "controls.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <strings.h>

#include <nlohmann/json.hpp>

#include "controllers.h"
#include "input_clock.h"
#include "pointer.h"
#include "scripted_input.h"
#include "host/services.h"
#include "settings.h"

namespace morva::controls {
namespace {

// Packs a scancode into a binding word: key(26) is 26 << 16 | 1, or 0x1A0001.
constexpr uint32_t key(uint32_t scancode) { return make_binding(kind_key, scancode); }
constexpr uint32_t mouse(uint32_t button) { return make_binding(kind_mouse, button); }

// Rows stand in the order of the Action enum, because an action's number is its index here. A 0
// default is an empty slot, since its kind is kind_none.
const ActionInfo k_actions[action_count] = {
    {"move_up", "Move up", {key(26), key(82)}},
    {"move_down", "Move down", {key(22), key(81)}},
    {"move_left", "Move left", {key(4), key(80)}},
    {"move_right", "Move right", {key(7), key(79)}},
    {"dpad_up", "D-pad up", {key(96), 0}},
    {"dpad_down", "D-pad down", {key(93), 0}},
    {"dpad_left", "D-pad left", {key(92), 0}},
    {"dpad_right", "D-pad right", {key(94), 0}},
    {"a", "A  Talk, confirm", {key(29), mouse(1)}},
    {"b", "B  Back, cancel", {key(27), mouse(3)}},
    {"x", "X  Details, spells", {key(14), 0}},
    {"y", "Y  Items", {key(12), 0}},
    {"view", "View  Controls card", {key(13), 0}},
    {"lt", "LT  Sneak, end turn", {key(6), mouse(4)}},
    {"rt", "RT  Next member", {key(15), mouse(5)}},
    {"lb", "LB  Quicksave, page back", {key(20), 0}},
    {"rb", "RB  Page forward", {key(8), 0}},
    {"menu", "Menu  Pause", {key(40), 0}},
    {"camera_up", "Camera up", {key(51), 0}},
    {"camera_down", "Camera down", {key(52), 0}},
    {"camera_left", "Camera left", {key(47), 0}},
    {"camera_right", "Camera right", {key(48), 0}},
    {"camera_reset", "Camera behind", {mouse(2), 0}},
    {"fast_forward", "Fast-forward", {key(43), 0}},
};
// Has static storage because action_info hands out references to it.
const ActionInfo k_no_action{"", "", {0, 0}};

// Indexed by SDL button number minus one. file_name and parse_binding share these strings, so a
// saved mouse name reads back as the same button.
const char* const k_mouse_names[5] = {"Mouse Left", "Mouse Middle", "Mouse Right", "Mouse Back", "Mouse Forward"};

// Guards the store variables below. It is not recursive, so code holding it must not call binding,
// set_binding or another function that locks for itself.
std::mutex g_mutex;
uint32_t g_bindings[action_count][2];
bool g_mouse_look = true;
float g_sensitivity = 1.0f;
bool g_invert_y = false;
bool g_loaded = false;

bool valid(int action, int slot) { return action >= 0 && action < action_count && (slot == 0 || slot == 1); }

// Within 0.1..5; NaN takes the lower bound. Clamped before any narrowing, so a huge number
// in the file never meets a float conversion it does not fit.
float clamp_sensitivity(double v) {
    // Written as a negated comparison because every comparison with NaN is false, so NaN lands
    // here too.
    if (!(v >= 0.1)) return 0.1f;
    return v > 5.0 ? 5.0f : static_cast<float>(v);
}

// Drops whatever was read before the exception, so the store never stays half default and half
// file. Only memory changes; the file is left as it is.
void restore_defaults_after(const char* what) {
    std::printf("Controls: settings.json's controls section can't be read (%s): the defaults are used\n", what);
    std::fflush(stdout);
    set_defaults();
}

// Expects the defaults to be in place already: a missing file, section or member simply leaves the
// current value standing. Called from load with the mutex held.
void read_section() {
    std::string text;
    if (!settings::read_text(settings::folder() / "settings.json", text).empty()) return;
    try {
        const settings::Document doc = settings::parse(text);
        if (!doc.is_object()) return;
        const auto it = doc.find("controls");
        if (it == doc.end() || !it->is_object()) return;
        const settings::Document& c = *it;
        // value() falls back only when the member is missing. A member of the wrong type throws,
        // and the handler below then resets all the controls, not just this one.
        g_mouse_look = c.value("mouse_look", g_mouse_look);
        g_sensitivity = clamp_sensitivity(c.value("mouse_sensitivity", static_cast<double>(g_sensitivity)));
        g_invert_y = c.value("mouse_invert_y", g_invert_y);
        const auto b = c.find("bindings");
        if (b == c.end() || !b->is_object()) return;
        for (int i = 0; i < action_count; i++) {
            const auto m = b->find(k_actions[i].key);
            if (m == b->end() || !m->is_array()) continue;
            // An array replaces both defaults even when it is empty, which is how a cleared action
            // stays cleared after a restart. An action with no array keeps its defaults.
            g_bindings[i][0] = g_bindings[i][1] = 0;
            int filled = 0;
            for (const auto& element : *m) {
                // Only names that parse take up a slot: with "Foo" and then "W" in the array, W
                // lands in slot 0. Once two are filled, the rest are ignored.
                if (!element.is_string() || filled >= 2) continue;
                const std::string text = element.get<std::string>();
                const uint32_t word = parse_binding(text);
                if (binding_kind(word) != kind_none) {
                    g_bindings[i][filled++] = word;
                } else {
                    std::printf("Controls: settings.json controls.bindings.%s: \"%s\" is not a key or button the game knows\n",
                                k_actions[i].key, text.c_str());
                    std::fflush(stdout);
                }
            }
        }
    } catch (const std::exception& e) {
        restore_defaults_after(e.what());
    }
}

// Takes the lock and makes sure the controls are loaded.
std::unique_lock<std::mutex> loaded_lock() {
    // The lock is moved out to the caller, so the load and the caller's own access happen under
    // one unbroken hold of the mutex.
    std::unique_lock lock(g_mutex);
    load();
    return lock;
}

}  // namespace

std::mutex& mutex() { return g_mutex; }

// Needs no lock because the table is constant.
const ActionInfo& action_info(int action) {
    return action >= 0 && action < action_count ? k_actions[action] : k_no_action;
}

// Changes memory only; a caller that wants the defaults kept must also call save.
void set_defaults() {
    for (int i = 0; i < action_count; i++) {
        g_bindings[i][0] = k_actions[i].defaults[0];
        g_bindings[i][1] = k_actions[i].defaults[1];
    }
    g_mouse_look = true;
    g_sensitivity = 1.0f;
    g_invert_y = false;
}

void load() {
    if (g_loaded) return;
    // Set before the read, so a missing or broken file is tried once and not again on every
    // access.
    g_loaded = true;
    set_defaults();
    read_section();
}

// Writes the whole section from memory, so the store must be loaded first or defaults would
// overwrite the player's choices. The setters ensure this through loaded_lock.
void save() {
    nlohmann::ordered_json c = nlohmann::ordered_json::object();
    c["mouse_look"] = g_mouse_look;
    // Rounding in double to two decimals keeps float noise out of the file: 1.1f widens to about
    // 1.10000002, becomes 110 after scaling and rounding, and is written as 1.1.
    c["mouse_sensitivity"] = std::round(static_cast<double>(g_sensitivity) * 100.0) / 100.0;
    c["mouse_invert_y"] = g_invert_y;
    nlohmann::ordered_json bindings = nlohmann::ordered_json::object();
    for (int i = 0; i < action_count; i++) {
        // Empty slots are left out, so an action bound only in slot 1 comes back in slot 0 at the
        // next load. An action with no input gets an empty array.
        nlohmann::ordered_json names = nlohmann::ordered_json::array();
        for (uint32_t w : g_bindings[i])
            if (binding_kind(w) != kind_none) names.push_back(file_name(w));
        bindings[k_actions[i].key] = std::move(names);
    }
    c["bindings"] = std::move(bindings);
    settings::save_section("controls", c.dump());
}

void reset_for_test() {
    // Takes the plain lock, since loaded_lock would read the file first.
    std::lock_guard lock(g_mutex);
    g_loaded = false;
    set_defaults();
}

uint32_t binding(int action, int slot) {
    auto lock = loaded_lock();
    return valid(action, slot) ? g_bindings[action][slot] : 0;
}

// Keeps each input on one slot by emptying any other slot that holds it, the same action's second
// slot included. Binding key(26), move_up's default, to action 8 empties move_up's slot and
// returns 0. A bad action or slot also gives -1, with nothing changed or saved.
int set_binding(int action, int slot, uint32_t word) {
    auto lock = loaded_lock();
    if (!valid(action, slot)) return -1;
    int result = -1;
    for (int i = 0; i < action_count; i++) {
        for (int s = 0; s < 2; s++) {
            // The target slot is skipped, so binding an input where it already sits is not
            // reported as a loss.
            if (i == action && s == slot) continue;
            // The kind check keeps empty slots from matching when the new word is itself empty.
            if (binding_kind(g_bindings[i][s]) != kind_none && same_input(g_bindings[i][s], word)) {
                g_bindings[i][s] = 0;
                result = i;
            }
        }
    }
    g_bindings[action][slot] = word;
    save();
    return result;
}

void clear_binding(int action, int slot) {
    auto lock = loaded_lock();
    if (!valid(action, slot)) return;
    g_bindings[action][slot] = 0;
    save();
}

void reset_to_defaults() {
    auto lock = loaded_lock();
    set_defaults();
    save();
}

// Spells out keys whose SDL name is a bare symbol or differs from the menu wording. Code 51 shows
// as "Semicolon" here, while file_name gives SDL's ";".
std::string binding_name(uint32_t word) {
    const uint32_t code = binding_code(word);
    switch (binding_kind(word)) {
        case kind_wheel: return code == 0 ? "Wheel Up" : "Wheel Down";
        case kind_mouse: return code >= 1 && code <= 5 ? k_mouse_names[code - 1] : "Mouse";
        case kind_key: {
            switch (code) {
                case 40: return "Enter";
                case 41: return "Esc";
                case 45: return "Minus";
                case 46: return "Equals";
                case 47: return "Left Bracket";
                case 48: return "Right Bracket";
                case 49: return "Backslash";
                case 51: return "Semicolon";
                case 52: return "Apostrophe";
                case 53: return "Grave";
                case 54: return "Comma";
                case 55: return "Period";
                case 56: return "Slash";
                default: break;
            }
            // A code has 16 bits and can exceed SDL's table, so it is range-checked before the
            // cast. A key without a name is shown by its number, such as "Key 300".
            const char* name = code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
            return name && *name ? std::string(name) : "Key " + std::to_string(code);
        }
        default: return "-";
    }
}

// Uses SDL's own key names because parse_binding hands them back to SDL. Code 40 is written as
// "Return", not the menu's "Enter".
std::string file_name(uint32_t word) {
    const uint32_t code = binding_code(word);
    switch (binding_kind(word)) {
        case kind_wheel: return code == 0 ? "Wheel Up" : "Wheel Down";
        case kind_mouse: return code >= 1 && code <= 5 ? k_mouse_names[code - 1] : "";
        case kind_key: {
            const char* name = code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
            return name ? name : "";
        }
        default: return "";
    }
}

// Tries the mouse, wheel and short key names first, since SDL's scancode lookup does not know
// them. Failure gives 0, whose kind is kind_none, and read_section relies on that to spot unknown
// names.
uint32_t parse_binding(const std::string& name) {
    if (name.empty()) return 0;
    for (uint32_t i = 0; i < 5; i++)
        if (strcasecmp(name.c_str(), k_mouse_names[i]) == 0) return make_binding(kind_mouse, i + 1);
    if (strcasecmp(name.c_str(), "Wheel Up") == 0) return make_binding(kind_wheel, 0);
    if (strcasecmp(name.c_str(), "Wheel Down") == 0) return make_binding(kind_wheel, 1);
    if (strcasecmp(name.c_str(), "Enter") == 0) return make_binding(kind_key, 40);
    if (strcasecmp(name.c_str(), "Esc") == 0) return make_binding(kind_key, 41);
    const SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
    return sc == SDL_SCANCODE_UNKNOWN ? 0 : make_binding(kind_key, static_cast<uint32_t>(sc));
}

bool is_escape(uint32_t word) { return binding_kind(word) == kind_key && binding_code(word) == 41; }

bool is_reserved_key(uint32_t word) {
    // The kind comes first because the same code numbers mean something else for a mouse button or
    // the wheel.
    if (binding_kind(word) != kind_key) return false;
    const uint32_t c = binding_code(word);
    return c == 41 || c == 58 || c == 59 || c == 68;
}

bool mouse_look() {
    auto lock = loaded_lock();
    return g_mouse_look;
}
void set_mouse_look(bool on) {
    auto lock = loaded_lock();
    g_mouse_look = on;
    save();
}
float mouse_sensitivity() {
    auto lock = loaded_lock();
    return g_sensitivity;
}
void set_mouse_sensitivity(float value) {
    auto lock = loaded_lock();
    // Clamped as on loading, so readers can count on 0.1 to 5 whatever the caller passes: 7 is
    // stored and saved as 5.
    g_sensitivity = clamp_sensitivity(value);
    save();
}
bool mouse_invert_y() {
    auto lock = loaded_lock();
    return g_invert_y;
}
void set_mouse_invert_y(bool on) {
    auto lock = loaded_lock();
    g_invert_y = on;
    save();
}

// Slots are checked in order and the first one down decides. An out-of-range action is never held.
bool action_held(int action) {
    uint32_t slots[2];
    {
        // The lock covers only the copy of the two words, so it is not held while the scripted
        // input is read or the pointer code is called.
        auto lock = loaded_lock();
        if (action < 0 || action >= action_count) return false;
        slots[0] = g_bindings[action][0];
        slots[1] = g_bindings[action][1];
    }
    // Read once per call, so both slots are judged against the same scripted state.
    const input::ScriptedInput scripted = input::read_input_file();
    for (uint32_t w : slots) {
        const uint32_t kind = binding_kind(w);
        const uint32_t code = binding_code(w);
        if (kind == kind_none) continue;
        const bool in_script = std::any_of(scripted.held.begin(), scripted.held.end(),
                                           [&](uint32_t h) { return same_input(h, w); });
        // The left button also works the pointer, so left_button_counts has the last word. It is
        // called with releases as well as presses, and gets the scripted point. The continue keeps
        // a refused click from passing the plain button test below.
        if (kind == kind_mouse && code == 1) {
            const bool down = in_script || (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
            if (input::left_button_counts(down, scripted.point_x, scripted.point_y)) return true;
            continue;
        }
        if (in_script) return true;
        switch (kind) {
            case kind_key: {
                int count = 0;
                const Uint8* keys = SDL_GetKeyboardState(&count);
                // SDL reports the array's length in count; a stored code beyond it is treated as
                // not pressed.
                if (keys && code < static_cast<uint32_t>(count) && keys[code]) return true;
                break;
            }
            case kind_mouse:
                // SDL keeps button n in bit n - 1, so button 3 tests mask 4. The range check also
                // keeps the shift within 0 to 31.
                if (code >= 1 && code <= 32 && (SDL_GetMouseState(nullptr, nullptr) & (1u << (code - 1)))) return true;
                break;
            case kind_wheel:
                // A wheel has no lasting down state in SDL, so wheel_held answers for it. Any code
                // but 0 counts as down, as in the naming functions.
                if (input::wheel_held(code == 0 ? 0 : 1)) return true;
                break;
            default: break;
        }
    }
    return false;
}

// The setters plugged in here lock and save for themselves, so users of the services need no
// mutex.
void fill_control_services(host::ControlsServices& s, host::InputServices& in) {
    s.set_binding = set_binding;
    s.clear_binding = clear_binding;
    s.reset_controls = reset_to_defaults;
    // An unknown action number gets the empty row, and so an empty label.
    s.action_label = [](int action) { return action_info(action).label; };
    s.is_escape_key = is_escape;
    s.is_reserved_key = is_reserved_key;
    s.mouse_look = mouse_look;
    s.set_mouse_look = set_mouse_look;
    s.mouse_sensitivity = mouse_sensitivity;
    s.set_mouse_sensitivity = set_mouse_sensitivity;
    s.mouse_invert_y = mouse_invert_y;
    s.set_mouse_invert_y = set_mouse_invert_y;
    in.next_binding_event = input::next_binding_event;
    in.pad_b_held = input::pad_b_held;
}

}  // namespace morva::controls
