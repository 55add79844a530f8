#pragma once
#include <string>

#include "consoleos/renderer_context.h"

// SDL, the game window and the event pump.
namespace morva {

int init_sdl();
consoleos::renderer::WindowHandle create_window(void* value);
void pump_events();
int show_error_box(const char* text);
void request_quit();
float window_aspect();
// The SDL window (nullptr before it exists); typed loosely to keep SDL out of this header.
void* game_window();
// The window title: MORVA_WINDOW_TITLE when set and not empty, else "Morva Velmaran".
std::string window_title();
// Flips graphics.fullscreen, saves it and hands the runtime the new window mode.
void toggle_fullscreen();
// Opens manual/index.html of the data folder with the system's handler.
void open_manual();

}  // namespace morva
