// What the shell hands to the features at start: filled once before the game runs, read by
// the game's threads and the overlay afterwards.
#include "saves.h"

namespace morva {
namespace {
ShellServices g_services;
}  // namespace

void set_shell_services(const ShellServices& services) { g_services = services; }
const ShellServices& shell_services() { return g_services; }

}  // namespace morva
