#pragma once
#include <cstdint>

union SDL_Event;

// The mouse as a camera (relative mode, motion deltas), as a pointer in the console's
// 320x240 screen (letter-boxed like the picture), as a clicker on native-menu targets, and
// as a source of inputs for the rebinding screen. Also the wheel state that makes a wheel
// direction bindable.
namespace morva::input {

// Every SDL event, after on_controller_event.
void on_pointer_event(const SDL_Event& event);
// After the last event of each pump: relative mouse mode follows the wish, the setting and
// the focus.
void update_mouse_capture();
void set_mouse_look_wanted(bool wanted);
// Camera deltas since the last call.
void mouse_look_delta(float* x, float* y);
// The last left click in the game screen and its serial; false before the first.
bool pointer_click(float* x, float* y, int* serial);
// The current pointer in the game screen and its serial (top bit set: scripted); false
// before the first motion.
bool pointer_position(float* x, float* y, int* serial);
// count rectangles of four floats (left, top, right, bottom) live for 250 ms; a count below
// 0 empties the list at once.
void set_pointer_targets(const float* rects, int count);
// Scene 1: the rebinding screen listens. Empties the binding-event queue.
void set_pointer_scene(int scene);
bool next_binding_event(uint32_t* word);

// A window point mapped into the game screen of a w x h window.
void map_to_game_screen(float px, float py, int w, int h, float* x, float* y);

// Used by the controls module (never with the controls mutex held).
// The left button's decision: `down` is whether it is down now (device or script).
bool left_button_counts(bool down, float scripted_x, float scripted_y);
// A wheel direction (0 up, 1 down) is held for 120 ms after its last notch.
bool wheel_held(int direction);

// Puts the pointer state back to its start (tests only).
void reset_pointer_for_test();

}  // namespace morva::input
