// What the shell hands to the bestiary at start.
#include "bestiary/bestiary.h"

namespace morva {
namespace {
BestiaryServices g_bestiary_services;
}  // namespace

void set_bestiary_services(const BestiaryServices& services) { g_bestiary_services = services; }
const BestiaryServices& bestiary_services() { return g_bestiary_services; }

}  // namespace morva
