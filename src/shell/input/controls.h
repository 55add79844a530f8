#pragma once
#include <cstdint>
#include <mutex>
#include <string>

// The keyboard and the mouse drive the game through 24 named actions, each bound to at most
// two inputs. A binding word: bits 0-7 the device kind, bits 16-31 the code (an SDL
// scancode, an SDL mouse button number, or the wheel direction 0 up / 1 down).
namespace morva::host {
struct ControlsServices;
struct InputServices;
}

namespace morva::controls {

inline constexpr uint32_t kind_none = 0;
inline constexpr uint32_t kind_key = 1;
inline constexpr uint32_t kind_mouse = 2;
inline constexpr uint32_t kind_wheel = 3;

constexpr uint32_t make_binding(uint32_t kind, uint32_t code) { return (kind & 0xFF) | (code << 16); }
constexpr uint32_t binding_kind(uint32_t word) { return word & 0xFF; }
constexpr uint32_t binding_code(uint32_t word) { return word >> 16; }
// Same input: kind and code equal (bits 8-15 are ignored).
constexpr bool same_input(uint32_t a, uint32_t b) {
    return binding_kind(a) == binding_kind(b) && binding_code(a) == binding_code(b);
}

enum Action : int {
    move_up, move_down, move_left, move_right,
    dpad_up, dpad_down, dpad_left, dpad_right,
    a, b, x, y, view, lt, rt, lb, rb, menu,
    camera_up, camera_down, camera_left, camera_right, camera_reset, fast_forward,
};
inline constexpr int action_count = 24;

struct ActionInfo {
    const char* key;    // its member name in settings.json
    const char* label;  // its label in the controls menu
    uint32_t defaults[2];
};

// The table row of an action (no lock); out-of-range numbers give an empty row.
const ActionInfo& action_info(int action);
uint32_t binding(int action, int slot);
// Binds the slot; returns the action that lost the same input, or -1.
int set_binding(int action, int slot, uint32_t word);
void clear_binding(int action, int slot);
void reset_to_defaults();
// The input's name in menus.
std::string binding_name(uint32_t word);
// The input's name in settings.json.
std::string file_name(uint32_t word);
// Reads an input name (mouse and wheel names, "Enter", "Esc", SDL scancode names; any case);
// the empty binding when the name is not a key or button the game knows.
uint32_t parse_binding(const std::string& name);
bool is_escape(uint32_t word);
// Escape, F1, F2 and F11: keys the shell itself uses.
bool is_reserved_key(uint32_t word);
bool mouse_look();
void set_mouse_look(bool on);
float mouse_sensitivity();
void set_mouse_sensitivity(float value);
bool mouse_invert_y();
void set_mouse_invert_y(bool on);
// Whether either slot's input is down now.
bool action_held(int action);

// The controls mutex; load, save and set_defaults expect their caller to hold it.
std::mutex& mutex();
void load();
void save();
void set_defaults();

// Forgets everything loaded, so the next use reads settings.json again (tests only).
void reset_for_test();

// Fills the features' controls services from this store, and the key capture and the
// controller's B among their input services.
void fill_control_services(host::ControlsServices& controls, host::InputServices& input);

}  // namespace morva::controls
