#include "input_events.h"

#include <SDL2/SDL.h>

namespace morva::input {

// The controller and keyboard-and-mouse modules are not part of the shell yet: events are
// not used by anything else.
void controllers_handle_event(const SDL_Event&) {}
void keyboard_mouse_handle_event(const SDL_Event&) {}
void update_mouse_capture() {}

}  // namespace morva::input
