#include "gbi/rsp.h"

#include <cstring>

#include "gbi/gbi_manager.h"
#include "gbi/renderer_state.h"

namespace Prism {

RSP::RSP(RendererState* owner) : state(owner) { reset(); }

void RSP::reset() {
    std::memset(segments, 0, sizeof(segments));
    std::memset(lights, 0, sizeof(lights));
    numLights = 0;
    geometryModeStackSize = 1;
    geometryModeStack[0] = 0x00800000u;
}

void RSP::setGBI(const GBI* gbi) {
    noNearClipping = static_cast<uint8_t>((gbi->flags.word() >> 8) & 0xFFu);
    cullBothMask = gbi->constant(GBIConstant::cullBoth);
    cullFrontValue = gbi->constant(GBIConstant::cullFront);
    matrixProjectionBit = gbi->constant(GBIConstant::mtxProjection);
    matrixLoadBit = gbi->constant(GBIConstant::mtxLoad);
    matrixPushBit = gbi->constant(GBIConstant::mtxPush);
    smoothShadingMask = gbi->constant(GBIConstant::shadingSmooth);
}

uint32_t RSP::fromSegmented(uint32_t address) const {
    if ((address & 0x80000000u) && state->frameOverrides.extendedAddressing) return address;
    return (address & 0x00FFFFFFu) + segments[(address >> 24) & 0xFu];
}

uint32_t RSP::fromSegmentedMasked(uint32_t address) const {
    const uint32_t p = fromSegmented(address);
    if ((p & 0x80000000u) && state->frameOverrides.extendedAddressing) return p & 0x7FFFFFFFu;
    return p & 0x00FFFFF8u;
}

void RSP::setSegment(uint32_t index, uint32_t base) {
    if (index > 15) return;
    segments[index] = base;
}

}  // namespace Prism
