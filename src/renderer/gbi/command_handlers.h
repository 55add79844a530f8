#pragma once
// The command handlers of the shipped command sets, and the set-ups that install them. A
// family's set-up runs its base family's set-up first and then replaces entries; the
// handlers later families reuse are declared here.
#include <array>

#include "gbi/display_list.h"
#include "gbi/gbi_manager.h"

namespace Prism {

// The RDP's own commands: at their display-list opcodes 0xE4-0xFF (microcode positions) or
// at their raw opcodes 0x24-0x3F with the raw triangles 0x08-0x0F.
void setupRDPCommands(GBI& gbi, bool microcodePositions);
// Raw texture rectangle (16 bytes) and raw triangle; exposed for the walks' tests.
void rdpTextureRectangleRaw(RendererState* state, DisplayListCursor* cursor);
void rdpTriangle(RendererState* state, DisplayListCursor* cursor);

// The extended commands: the dispatcher the interpreter calls for the extended opcode.
void extendedCommand(RendererState* state, DisplayListCursor* cursor);
// Ids 0-52.
inline constexpr uint32_t extendedCommandCount = 53;

struct RSP;
// Move-word indices 4 (a clip ratio at offset 4 + 8 n) and 8 (fog), the same in every
// family.
void moveWordClipOrFog(RSP& rsp, uint32_t index, uint32_t offset, uint32_t value);

// A command set's constants, by key (GBIConstant order).
void fillConstantMap(GBI& gbi, const std::array<uint32_t, 11>& values);
// A command that does nothing.
inline void nothing(RendererState*, DisplayListCursor*) {}

// Task start: the geometry state starts over, then the family's reset.
void restartGeometry(RendererState* state);
template <GBIResetHandler FamilyReset>
void taskStartWith(RendererState* state) {
    restartGeometry(state);
    FamilyReset(state);
}

namespace F3D {
void setup(GBI& gbi);  // kind 2
void setupGE007(GBI& gbi);
void setupPD(GBI& gbi);
void setupWaveRace(GBI& gbi);
void fillConstants(GBI& gbi);

// The no-op, which in its magic form switches the extended commands on and off, calls and
// branches.
void noOp(RendererState* state, DisplayListCursor* cursor);
void displayList(RendererState* state, DisplayListCursor* cursor);
void endDisplayList(RendererState* state, DisplayListCursor* cursor);
void rdpHalf1(RendererState* state, DisplayListCursor* cursor);
void rdpHalf2(RendererState* state, DisplayListCursor* cursor);
void setTextureImage(RendererState* state, DisplayListCursor* cursor);
void setDepthImage(RendererState* state, DisplayListCursor* cursor);
void setColorImage(RendererState* state, DisplayListCursor* cursor);
// What the microcodes reset when a task starts or a microcode is loaded mid-list.
void reset(RendererState* state);
}  // namespace F3D

namespace F3DEX {
void setup(GBI& gbi);  // kind 6
void loadUCode(RendererState* state, DisplayListCursor* cursor);
void branchZ(RendererState* state, DisplayListCursor* cursor);
void triangle2(RendererState* state, DisplayListCursor* cursor);
void modifyVertex(RendererState* state, DisplayListCursor* cursor);
}  // namespace F3DEX

namespace F3DEX2 {
void setup(GBI& gbi);  // kind 7
void setupZEX(GBI& gbi);  // kind 8
void setupL3D(GBI& gbi);  // kind 11
void fillConstants(GBI& gbi);
void reset(RendererState* state);
}  // namespace F3DEX2

}  // namespace Prism
