#pragma once
#include <cstdint>

union SDL_Event;
typedef struct _SDL_GameController SDL_GameController;

// The player's gamepads, keyboard and mouse turned into the console's first controller:
// a button word and a stick. Serves the runtime's input callbacks and publishes what the
// native menus and hooks read after each sample.
namespace morva::input {

// Runtime callbacks.
void poll_input();
bool get_input(int controller, uint16_t* buttons, float* x, float* y);
void set_rumble(int controller, bool on);

// Every SDL event: opens added pads, closes removed ones.
void on_controller_event(const SDL_Event& event);
// Opens every connected pad not yet open; the caller holds the controllers mutex.
void open_new_controllers();
bool pad_has_input(SDL_GameController* pad);

// Published by each sample.
bool keyboard_mode();
bool pad_b_held();
bool start_held();
bool c_up_held();
void camera_stick(float* x, float* y);
bool camera_reset_held();
bool fast_forward_active();
void last_sample(uint16_t* buttons, float* x, float* y);
void set_game_input_blocked(bool blocked);

// Test helpers: how many pads are open, the active one, and a full reset (closes pads).
int open_pad_count();
SDL_GameController* active_pad();
void reset_controllers_for_test();

}  // namespace morva::input
