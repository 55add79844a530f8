#pragma once
#include <string>

#include "consoleos/graphics_config.h"
#include "recomp/context.h"

// Small pieces of main's start-up order that have a home of their own.
namespace morva {

// The message boxes, file picker and crash check the shell provides to lower layers.
// Fatal exits show their text in a box from here on (install_shell_hooks does it too).
void install_fatal_box();
void install_shell_hooks();
// The graphics configuration handed to the runtime at start.
consoleos::renderer::GraphicsConfig start_graphics_config();
// Opens the audio device (SDL).
void audio_open_device(unsigned rate);
// Writes text to the standard output the program was started with (before the session log
// took it over), and to the log as well.
void print_to_caller(const std::string& text);

}  // namespace morva
