// The command sets the renderer ships: the RDP handlers every slot starts with, each
// microcode family's set-up by kind, and the dispatcher of the extended commands. A kind
// without a set-up here gets only the RDP handlers of its slot.
#include "gbi/command_handlers.h"
#include "gbi/gbi_manager.h"
#include "gbi/s2dex.h"

namespace Prism {

const GBICommandSets& builtInCommandSets() {
    static const GBICommandSets sets = [] {
        GBICommandSets s;
        s.setupRDPCommands = setupRDPCommands;
        s.setupFamily[GBIKindF3D] = F3D::setup;
        s.setupFamily[GBIKindF3DGE] = F3D::setupGE007;
        s.setupFamily[GBIKindF3DPD] = F3D::setupPD;
        s.setupFamily[GBIKindF3DWave] = F3D::setupWaveRace;
        s.setupFamily[GBIKindF3DEX] = F3DEX::setup;
        s.setupFamily[GBIKindF3DEX2] = F3DEX2::setup;
        s.setupFamily[GBIKindF3DZEX2] = F3DEX2::setupZEX;
        s.setupFamily[GBIKindL3DEX2] = F3DEX2::setupL3D;
        s.setupFamily[GBIKindS2DEX] = S2DEX::setupS2DEX;
        s.setupFamily[GBIKindS2DEX2] = S2DEX::setupS2DEX2;
        s.extendedHandler = extendedCommand;
        return s;
    }();
    return sets;
}

}  // namespace Prism
