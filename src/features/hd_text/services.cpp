// What the shell hands to the HD text at start.
#include "hd_text/hd_text.h"

namespace morva {
namespace {
HdTextServices g_hd_text_services;
}  // namespace

void set_hd_text_services(const HdTextServices& services) { g_hd_text_services = services; }
const HdTextServices& hd_text_services() { return g_hd_text_services; }

}  // namespace morva
