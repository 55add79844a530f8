// The command sets the renderer ships. Each microcode family's set-up is listed here by
// kind as it is built; a kind without one gets only the RDP handlers of its slot.
#include "gbi/gbi_manager.h"

namespace Prism {

namespace {

void ignoreCommand(RendererState*, DisplayListCursor*) {}

}  // namespace

const GBICommandSets& builtInCommandSets() {
    static const GBICommandSets sets = [] {
        GBICommandSets s;
        s.extendedHandler = ignoreCommand;
        return s;
    }();
    return sets;
}

}  // namespace Prism
