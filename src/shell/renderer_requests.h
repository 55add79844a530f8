#pragma once

// Requests from other threads to the renderer glue: atomic flags that the next display-list
// operation takes and clears.
namespace morva {

void request_renderer_config();
// Takes the request (true once per request).
bool take_renderer_config_request();

}  // namespace morva
