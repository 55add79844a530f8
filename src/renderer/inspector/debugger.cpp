#include "inspector/debugger.h"

namespace Prism {

void Debugger::updateFreeCamera(RendererState&, int32_t, int32_t, int32_t, int32_t) {}

void Debugger::pickAt(RendererState&, Workload&, float, float) {}

bool Debugger::drawCallPopup(RendererState&, Workload&) { return false; }

bool Debugger::draw(RendererState&, Workload&, DrawCallKey&) { return false; }

}  // namespace Prism
