// The draw-call preset editor's entry from the debugger.
#include <imgui.h>

#include "records/inspector_records.h"

namespace Prism {

void PresetInspector::loadFromDrawCall(const DrawCallKey& key) {
    drawCall.key = key;
    drawCall.mask.otherModeL = drawCall.mask.otherModeH = drawCall.mask.geometryMode = 0xFFFFFFFFu;
    drawCall.mask.attribute = ~0ull;
    pending = true;
    ImGui::SetWindowCollapsed(windowName, false);
    ImGui::SetWindowFocus(windowName);
}

}  // namespace Prism
