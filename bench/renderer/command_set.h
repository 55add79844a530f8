#pragma once
// Installs a shipped command set as the interpreter's current one, the way microcode
// identification would, for benchmarks that walk display lists without a signature.
#include <cstdint>

#include "gbi/gbi_manager.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"

namespace benchconsole {

inline void installCommandSet(Prism::Interpreter& interpreter, Prism::RendererState& state, Prism::GBI& gbi, uint32_t kind) {
    interpreter.setState(&state);
    state.rdp->setCommandTable();
    const Prism::GBICommandSets& sets = Prism::builtInCommandSets();
    gbi.kind = kind;
    sets.setupRDPCommands(gbi, true);
    sets.setupFamily[kind](gbi);
    interpreter.currentGBI = &gbi;
    state.rsp->setGBI(&gbi);
}

}  // namespace benchconsole
