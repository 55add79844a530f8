#pragma once

// Requests from other threads to the renderer glue: atomic flags that the next display-list
// operation takes and clears.
namespace morva {

void request_renderer_config();
// Takes the request (true once per request).
bool take_renderer_config_request();
// Switches the redrawn art (replacement textures) on or off; the renderer glue applies it.
void toggle_redrawn_art();
bool take_redrawn_art_toggle();

}  // namespace morva
