// What the shell hands to the saves at start: filled once before the game runs, read by
// the game's threads and the overlay afterwards.
#include "saves.h"

namespace morva {
namespace {
SavesServices g_services;
}  // namespace

void set_saves_services(const SavesServices& services) { g_services = services; }
const SavesServices& saves_services() { return g_services; }

}  // namespace morva
