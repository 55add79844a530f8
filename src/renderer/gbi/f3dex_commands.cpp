// The F3DEX command set (kind 6: F3DEX, F3DLX and F3DLP 0.95-1.23) and the F3DEX2 family
// (kind 7 F3DEX2 and F3DLX2, kind 8 F3DZEX2, kind 11 L3DEX2). Vertex indices in their
// triangle commands are index x 2 in a byte: bits 1-7.
#include <algorithm>
#include <utility>

#include "gbi/command_handlers.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"
#include "gbi/rsp.h"

namespace Prism {
namespace {

// Decodes the command words of two microcode families into calls on the emulated RSP, and fills
// the opcode tables that lead to these decoders. A handler takes bit fields from the words at the
// display-list cursor and passes them on through stateRsp, which needs state->rsp to be set. The
// branch handlers also hand over the cursor, and the handlers that take a whole run of commands
// move it forward themselves. The set-up functions write table slots by opcode, so a base set-up
// has to run before the slots that replace its own.
RSP& stateRsp(RendererState* state) { return *state->rsp; }


// ---------------------------------------------------------------- F3DEX

void vertexEX(RendererState* state, DisplayListCursor* cursor) {
    stateRsp(state).loadVertices((*cursor)[1], extractW0(*cursor, 10, 6), extractW0(*cursor, 17, 7));
}

void quadEX(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    // Word 1 holds four indices, highest byte first: 0x00020406 gives 0, 1, 2 and 3, drawn as
    // triangles 0,1,2 and 0,2,3, which share the edge from 0 to 2.
    const uint32_t a = extractW1(c, 25, 7), b = extractW1(c, 17, 7), cc = extractW1(c, 9, 7), d = extractW1(c, 1, 7);
    stateRsp(state).drawTrianglePair(a, b, cc, a, cc, d);
}

void triangleEX(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    stateRsp(state).drawTriangle(extractW1(c, 17, 7), extractW1(c, 9, 7), extractW1(c, 1, 7));
}

// ---------------------------------------------------------------- F3DEX2

void vertex2(RendererState* state, DisplayListCursor* cursor) {
    const uint32_t count = extractW0(*cursor, 12, 8);
    // The command names the slot after the last one, not the first: with a count of 4 and an end
    // of 10, slots 6 to 9 are loaded.
    const uint32_t end = extractW0(*cursor, 1, 7);
    // A count past the end wraps the first slot past the buffer; the load refuses it.
    stateRsp(state).loadVertices((*cursor)[1], count, end - count);
}

void triangle2(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    stateRsp(state).drawTriangle(extractW0(c, 17, 7), extractW0(c, 9, 7), extractW0(c, 1, 7));
}

void special1(RendererState* state, DisplayListCursor* cursor) {
    const GBI* gbi = state->ext.interpreter != nullptr ? state->ext.interpreter->currentGBI : nullptr;
    if (extractW0(*cursor, 0, 8) == 1 && gbi != nullptr && gbi->flags.h) stateRsp(state).computeModelViewProj();
}

void texture2(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    stateRsp(state).setTexture(static_cast<uint8_t>(extractW0(c, 8, 3)), static_cast<uint8_t>(extractW0(c, 11, 3)),
                            static_cast<uint8_t>(extractW0(c, 1, 7)), static_cast<uint16_t>(extractW1(c, 16, 16)),
                            static_cast<uint16_t>(extractW1(c, 0, 16)));
}

// The amount is in bytes and a matrix takes 64: 128 pops two, and anything under 64 gives 0.
void popMatrix2(RendererState* state, DisplayListCursor* cursor) { stateRsp(state).popMatrix((*cursor)[1] >> 6); }

void geometryMode2(RendererState* state, DisplayListCursor* cursor) {
    stateRsp(state).modifyGeometryMode(extractW0(*cursor, 0, 24), (*cursor)[1]);
}

void matrix2(RendererState* state, DisplayListCursor* cursor) {
    // F3DEX2 inverts the push bit: parameters 0 push.
    RSP& rsp = stateRsp(state);
    // The XOR turns over the push bit and leaves the other parameters as sent: with a push bit of
    // 1, parameters 0 become 1 and 3 become 2.
    rsp.loadMatrix((*cursor)[1], static_cast<uint8_t>(extractW0(*cursor, 0, 8) ^ rsp.matrixPushBit));
}

void moveWord2(RendererState* state, DisplayListCursor* cursor) {
    const uint32_t index = extractW0(*cursor, 16, 8);
    const uint32_t offset = extractW0(*cursor, 0, 16);
    const uint32_t value = (*cursor)[1];
    RSP& rsp = stateRsp(state);
    switch (index) {
    case 0: rsp.modifyMatrix(static_cast<uint16_t>(offset), value); break;
    // The value is a size in bytes, 24 to a light: 72 means three lights.
    case 2: rsp.setNumLights(value / 24); break;
    case 4:
    case 8: moveWordClipOrFog(rsp, index, offset, value); break;
    // The offset advances four bytes per segment, so its bits 2 to 5 are the segment number: 0x18
    // selects segment 6.
    case 6: rsp.setSegment(extractW0(*cursor, 2, 4), value); break;
    case 10:
        // The range check comes before the narrowing to a byte: offset 6144 is slot 256, which
        // would otherwise turn into slot 0. An offset anywhere in a slot's 24 bytes picks that
        // slot, so 48 and 52 both mean slot 2.
        if (offset / 24 < RSP::lightSlots) rsp.setLightColor(static_cast<uint8_t>(offset / 24), value);
        break;
    case 12: rsp.setModelViewProjChanged(value == 0 ? 1 : 0); break;
    default: break;
    }
}

void moveMem2(RendererState* state, DisplayListCursor* cursor) {
    const uint32_t index = extractW0(*cursor, 0, 8);
    const uint32_t offset = extractW0(*cursor, 8, 8);
    const uint32_t address = (*cursor)[1];
    RSP& rsp = stateRsp(state);
    switch (index) {
    case 8: rsp.setViewport(address); break;
    case 10: {
        const uint32_t n = (offset & 0x1Fu) / 3;
        // Offsets count 8-byte units, three to a slot. This asks whether the low five bits are
        // below 6, the same as n below 2, so n - 2 in the other branch cannot wrap. Offset 3 is
        // the Y look-at, 6 is light 0 and 9 is light 1.
        if (((offset >> 1) & 0xFu) < 3) {
            rsp.setLookAt(static_cast<uint8_t>(n), address);  // 0 the X, 1 the Y look-at
        } else {
            rsp.setLight(static_cast<uint8_t>(n - 2), address);  // the state refuses light 8 and up
        }
        break;
    }
    case 14: rsp.forceMatrix(address); break;
    default: break;
    }
}

// a = w0 0:8, b = w0 8:8: a field of a + 1 bits at 31 - a - b (0 when that is negative).
std::pair<uint32_t, uint32_t> otherModeField(DisplayListCursor c) {
    const int32_t a = static_cast<int32_t>(extractW0(c, 0, 8));
    const int32_t b = static_cast<int32_t>(extractW0(c, 8, 8));
    // The sum is signed so that the clamp works: both bytes can reach 255, and an unsigned 31 - a
    // - b would wrap to a huge shift. With a = 1 and b = 20 the field is 2 bits at bit 10.
    return {static_cast<uint32_t>(a + 1), static_cast<uint32_t>(std::max(31 - a - b, 0))};
}

void setOtherModeL2(RendererState* state, DisplayListCursor* cursor) {
    const auto [length, shift] = otherModeField(*cursor);
    stateRsp(state).setOtherModeL(length, shift, (*cursor)[1]);
}

void setOtherModeH2(RendererState* state, DisplayListCursor* cursor) {
    const auto [length, shift] = otherModeField(*cursor);
    stateRsp(state).setOtherModeH(length, shift, (*cursor)[1]);
}

void setOtherMode2(RendererState* state, DisplayListCursor* cursor) {
    stateRsp(state).setOtherMode(extractW0(*cursor, 0, 24), (*cursor)[1]);
}

void branchW(RendererState* state, DisplayListCursor* cursor) {
    // The branch target does not fit in this command: it is taken from rdpHalf1, which an earlier
    // 0xE1 command has to have stored.
    stateRsp(state).branchW(state->rdpHalf1, static_cast<uint16_t>(extractW0(*cursor, 1, 7)), (*cursor)[1], cursor);
}

}  // namespace

namespace F3DEX {

void loadUCode(RendererState* state, DisplayListCursor* cursor) {
    if (state->ext.interpreter != nullptr) state->ext.interpreter->loadUCodeGBI((*cursor)[1], state->rdpHalf1, false);
}

void branchZ(RendererState* state, DisplayListCursor* cursor) {
    stateRsp(state).branchZ(state->rdpHalf1, static_cast<uint16_t>(extractW0(*cursor, 1, 11)), (*cursor)[1], cursor);
}

void triangle2(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    const DisplayListCursor end = state->walkRunEnd;
    if (end == nullptr) {
        stateRsp(state).drawTrianglePairOfWords(c[0], c[1]);
        return;
    }
    // Within a walk, the two-triangle commands that follow are drawn here too: a run of them
    // shares its checks.
    const DisplayListCursor last = stateRsp(state).drawTrianglePairsOfCommands(c, end);
    // The cursor is left on the last command drawn, not after it, just as it stays on its own
    // command when one is drawn alone. The flag is raised only if it moved.
    if (last != c) {
        *cursor = last;
        state->walkTookCommands = true;
    }
}

void modifyVertex(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    RSP& rsp = stateRsp(state);
    rsp.modifyVertex(static_cast<uint16_t>(extractW0(c, 1, 15)), static_cast<uint16_t>(extractW0(c, 16, 8)), c[1]);
    const DisplayListCursor end = state->walkRunEnd;
    if (end == nullptr) return;
    // Within a walk, the vertex changes that follow are made here too (a particle's colours and
    // coordinates come eight in a row): each counted in the command serial, as the walk would.
    const uint32_t op = opcodeOf(c);
    DisplayListCursor last = c;
    // Commands are two words long and end is exclusive: with end six words past c, the commands at
    // 2 and 4 are taken and the one at 6 is not. Comparing with the first command's opcode lets
    // one handler serve both 0xB2 and 0x02.
    while (last + 2 < end && opcodeOf(last + 2) == op) {
        last += 2;
        state->commandSerial++;
        rsp.modifyVertex(static_cast<uint16_t>(extractW0(last, 1, 15)), static_cast<uint16_t>(extractW0(last, 16, 8)),
                         last[1]);
    }
    if (last != c) {
        *cursor = last;
        state->walkTookCommands = true;
    }
}

void setup(GBI& gbi) {
    // Must come first: it fills the table, and the slots below then replace F3D's handlers.
    // Opcodes not listed here keep what F3D::setup gave them.
    F3D::setup(gbi);
    GBIHandler* t = gbi.commands;
    t[0x04] = vertexEX;
    t[0xAF] = loadUCode;
    t[0xB0] = branchZ;
    t[0xB1] = triangle2;
    t[0xB2] = modifyVertex;
    t[0xB5] = quadEX;
    t[0xBF] = triangleEX;
    gbi.resetFromTask = taskStartWith<F3D::reset>;
    gbi.resetFromLoad = F3D::reset;
}

}  // namespace F3DEX

namespace F3DEX2 {

void fillConstants(GBI& gbi) {
    // In the order of F3D::fillConstants.
    fillConstantMap(gbi, {0, 0x4, 0, 0x2, 0, 0x1, 0, 0x200000, 0x200, 0x400, 0x600});
}

void reset(RendererState* state) { state->rsp->setPerspectiveClipRatio(2); }

void setup(GBI& gbi) {
    fillConstants(gbi);
    GBIHandler* t = gbi.commands;
    t[0x01] = vertex2;
    t[0x02] = F3DEX::modifyVertex;
    t[0x03] = nothing;
    t[0x04] = F3DEX::branchZ;
    // This is the file-local triangle2, which draws one triangle from word 0; F3DEX::triangle2 in
    // the next two slots draws two from both words.
    t[0x05] = triangle2;
    t[0x06] = F3DEX::triangle2;
    t[0x07] = F3DEX::triangle2;
    t[0x08] = nothing;
    t[0xD5] = special1;
    t[0xD6] = nothing;
    t[0xD7] = texture2;
    t[0xD8] = popMatrix2;
    t[0xD9] = geometryMode2;
    t[0xDA] = matrix2;
    t[0xDB] = moveWord2;
    t[0xDC] = moveMem2;
    t[0xDD] = F3DEX::loadUCode;
    t[0xDE] = F3D::displayList;
    t[0xDF] = F3D::endDisplayList;
    t[0xE0] = F3D::noOp;
    t[0xE1] = F3D::rdpHalf1;
    t[0xE2] = setOtherModeL2;
    t[0xE3] = setOtherModeH2;
    t[0xEF] = setOtherMode2;
    t[0xF1] = F3D::rdpHalf2;
    t[0xFD] = F3D::setTextureImage;
    t[0xFE] = F3D::setDepthImage;
    t[0xFF] = F3D::setColorImage;
    gbi.resetFromTask = taskStartWith<reset>;
    gbi.resetFromLoad = reset;
}

void setupZEX(GBI& gbi) {
    setup(gbi);
    // Has to follow setup, which puts branchZ in this slot.
    gbi.commands[0x04] = branchW;
}

void setupL3D(GBI& gbi) {
    setup(gbi);
    gbi.commands[0x08] = nothing;
}

}  // namespace F3DEX2
}  // namespace Prism
