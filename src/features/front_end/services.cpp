// What the shell hands to the front end's screens at start.
#include "front_end/front_end.h"

namespace morva {
namespace {
FrontEndServices g_front_end_services;
}  // namespace

void set_front_end_services(const FrontEndServices& services) { g_front_end_services = services; }
const FrontEndServices& front_end_services() { return g_front_end_services; }

}  // namespace morva
