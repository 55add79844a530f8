// What the shell hands to the diagnostics at start.
#include "diagnostics/diagnostics.h"

namespace morva {
namespace {
DiagnosticsServices g_diagnostics_services;
}  // namespace

void set_diagnostics_services(const DiagnosticsServices& services) { g_diagnostics_services = services; }
const DiagnosticsServices& diagnostics_services() { return g_diagnostics_services; }

}  // namespace morva
