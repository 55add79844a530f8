// What the shell hands to the menus and the combat HUD at start.
#include "menus_hud/menus_hud.h"

namespace morva {
namespace {
MenusHudServices g_menus_hud_services;
}  // namespace

void set_menus_hud_services(const MenusHudServices& services) { g_menus_hud_services = services; }
const MenusHudServices& menus_hud_services() { return g_menus_hud_services; }

}  // namespace morva
