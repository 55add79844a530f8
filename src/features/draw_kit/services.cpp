// What the shell hands to the drawing kit at start.
#include "draw_kit/draw_kit.h"

namespace morva {
namespace {
DrawKitServices g_draw_kit_services;
}  // namespace

void set_draw_kit_services(const DrawKitServices& services) { g_draw_kit_services = services; }
const DrawKitServices& draw_kit_services() { return g_draw_kit_services; }

}  // namespace morva
