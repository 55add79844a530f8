#pragma once

union SDL_Event;

// Where the event pump hands every event it does not end on: the game-controller module,
// then the keyboard-and-mouse module; after the pass, the mouse-capture update.
namespace morva::input {

void controllers_handle_event(const SDL_Event& event);
void keyboard_mouse_handle_event(const SDL_Event& event);
void update_mouse_capture();

}  // namespace morva::input
