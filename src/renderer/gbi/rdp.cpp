#include "gbi/rdp.h"

#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"

namespace Prism {

RDP::RDP(RendererState* owner) : state(owner) {
    for (uint32_t op = 0; op < 256; op++) {
        uint32_t n = 1;
        if (op >= 0x08 && op <= 0x0F) {
            // Triangles: 4, plus 8 when shaded (bit 2), 8 when textured (bit 1), 2 with depth (bit 0).
            n = 4 + ((op & 4) ? 8 : 0) + ((op & 2) ? 8 : 0) + ((op & 1) ? 2 : 0);
        } else if (op == 0x24 || op == 0x25) {
            n = 2;  // texture rectangles
        }
        commandWords[op] = static_cast<uint8_t>(n);
    }
}

void RDP::reset() {
    partialBytes = 0;
    partialMissing = 0;
}

void RDP::setCommandTable() {
    if (state->ext.interpreter != nullptr) rdpGBI = state->ext.interpreter->gbiManager.getRDPGBI();
}

}  // namespace Prism
