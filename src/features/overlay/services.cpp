// What the shell hands to the overlay at start.
#include "overlay/overlay.h"

namespace morva {
namespace {
OverlayServices g_overlay_services;
}  // namespace

// The kit's pictures follow the same input as the overlay that draws them.
void set_overlay_services(const OverlayServices& services) {
    g_overlay_services = services;
    set_draw_kit_services({services.input});
}
const OverlayServices& overlay_services() { return g_overlay_services; }

}  // namespace morva
