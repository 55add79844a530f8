// What the shell hands to the overlay at start.
#include "overlay/overlay.h"

namespace morva {
namespace {
OverlayServices g_overlay_services;
}  // namespace

void set_overlay_services(const OverlayServices& services) { g_overlay_services = services; }
const OverlayServices& overlay_services() { return g_overlay_services; }

}  // namespace morva
