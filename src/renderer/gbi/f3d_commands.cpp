// The F3D command set (kind 2) and its variants GE007 (kind 3), PD (kind 4) and Wave Race
// (kind 5). Vertex indices in F3D triangle commands are index x 10 in a byte (x 5 and x 2
// in some variants).
#include <array>

#include "gbi/command_handlers.h"
#include "gbi/interpreter.h"
#include "gbi/rdp.h"
#include "gbi/renderer_state.h"
#include "gbi/rsp.h"

namespace Prism {
namespace {

// Fills the command table for four related microcodes with small handlers, which decode one 8-byte
// command and pass its fields to the RSP. The plain F3D setup writes the common table, and each
// variant runs it first and then replaces the opcodes that differ, so that order has to stay.
// Display-list commands steer the walk by replacing the cursor, with calls and returns sharing the
// return address stack in the renderer state.
RSP& rspOf(RendererState* state) { return *state->rsp; }


// The parameter byte goes through unchanged and uses the bit values of fillConstants: 0x03 is
// projection (0x1) plus load (0x2).
void matrix(RendererState* state, DisplayListCursor* cursor) {
    rspOf(state).loadMatrix((*cursor)[1], static_cast<uint8_t>(extractW0(*cursor, 16, 8)));
}

void moveMem(RendererState* state, DisplayListCursor* cursor) {
    const uint32_t index = extractW0(*cursor, 16, 8);
    const uint32_t address = (*cursor)[1];
    RSP& rsp = rspOf(state);
    if (index == 0x80) {
        rsp.setViewport(address);
    } else if (index == 0x82) {
        // The two look-at slots run against the index order: 0x82 is slot 1 and 0x84 is slot 0.
        rsp.setLookAt(1, address);
    } else if (index == 0x84) {
        rsp.setLookAt(0, address);
    } else if (index >= 0x86 && index <= 0x94 && (index & 1u) == 0) {
        // Lights use the even indices only, so 0x86 is light 0, 0x88 is light 1 and 0x94 is light
        // 7.
        rsp.setLight(static_cast<uint8_t>((index - 0x86) / 2), address);
    } else if (index == 0x9E) {
        // Only the first command's address is used. The loop moves the cursor over the other
        // three, which would otherwise be run as commands in their own right.
        rsp.forceMatrix(address);
        // The three following commands carry the rest of the matrix.
        for (int i = 0; i < 3; i++) {
            if (!state->nextCommand(cursor)) return;
        }
    }
}

void vertex(RendererState* state, DisplayListCursor* cursor) {
    // The count is stored minus one so that a nibble can express 16: w0 0x04F20000 loads 16
    // vertices starting at index 2.
    rspOf(state).loadVertices((*cursor)[1], extractW0(*cursor, 20, 4) + 1, extractW0(*cursor, 16, 4));
}

// The four index bytes of w1, each index x `Scale`.
template <uint32_t Scale>
void quad(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    const uint32_t a = extractW1(c, 24, 8) / Scale, b = extractW1(c, 16, 8) / Scale;
    const uint32_t cc = extractW1(c, 8, 8) / Scale, d = extractW1(c, 0, 8) / Scale;
    // The two triangles share the edge from the first to the third corner. With a scale of 10, w1
    // 0x000A141E gives indices 0, 1, 2, 3 and so the triangles 0-1-2 and 0-2-3.
    rspOf(state).drawTrianglePair(a, b, cc, a, cc, d);
}

void clearGeometryMode(RendererState* state, DisplayListCursor* cursor) { rspOf(state).clearGeometryMode((*cursor)[1]); }
void setGeometryMode(RendererState* state, DisplayListCursor* cursor) { rspOf(state).setGeometryMode((*cursor)[1]); }

void setOtherModeL(RendererState* state, DisplayListCursor* cursor) {
    rspOf(state).setOtherModeL(extractW0(*cursor, 0, 8), extractW0(*cursor, 8, 8), (*cursor)[1]);
}
void setOtherModeH(RendererState* state, DisplayListCursor* cursor) {
    rspOf(state).setOtherModeH(extractW0(*cursor, 0, 8), extractW0(*cursor, 8, 8), (*cursor)[1]);
}

void texture(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    rspOf(state).setTexture(static_cast<uint8_t>(extractW0(c, 8, 3)), static_cast<uint8_t>(extractW0(c, 11, 3)),
                            static_cast<uint8_t>(extractW0(c, 0, 8)), static_cast<uint16_t>(extractW1(c, 16, 16)),
                            static_cast<uint16_t>(extractW1(c, 0, 16)));
}

void moveWord(RendererState* state, DisplayListCursor* cursor) {
    const uint32_t index = extractW0(*cursor, 0, 8);
    const uint32_t offset = extractW0(*cursor, 8, 16);
    const uint32_t value = (*cursor)[1];
    RSP& rsp = rspOf(state);
    switch (index) {
    // The word holds the light count plus one, times 32, and the mask drops higher bits:
    // 0x80000040 shifts to 0x04000002, and less one and masked it is 1 light.
    case 2: rsp.setNumLights(((value >> 5) - 1) & 0xFFu); break;
    case 4:
    case 8: moveWordClipOrFog(rsp, index, offset, value); break;
    // This field is the offset divided by four, kept to 16 segments: offset 0x18 sets segment 6.
    case 6: rsp.setSegment(extractW0(*cursor, 10, 4), value); break;
    case 10:
        // Each light takes 32 bytes, so offset 0x40 is slot 2. The range is tested before the cast
        // to a byte, which would wrap slot 256 round to 0.
        if ((offset >> 5) < RSP::lightSlots) rsp.setLightColor(static_cast<uint8_t>(offset >> 5), value);
        break;
    // A vertex record counts as 40 bytes: offset 100 is byte 20 of vertex 2.
    case 12: rsp.modifyVertex(static_cast<uint16_t>(offset / 40), static_cast<uint16_t>(offset % 40), value); break;
    default: break;
    }
}

void popMatrix(RendererState* state, DisplayListCursor* cursor) {
    // Only the modelview stack pops; a projection pop changes nothing.
    if ((*cursor)[1] == 0) rspOf(state).popMatrix(1);
}

void triangle(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    // The top byte of w1 is not read. A w1 of 0x000A1E28 draws vertices 1, 3 and 4.
    rspOf(state).drawTriangle(extractW1(c, 16, 8) / 10, extractW1(c, 8, 8) / 10, extractW1(c, 0, 8) / 10);
}

// Up to four triangles: one per significant byte of w1, the third corner from w0's nibbles.
void triangle4(RendererState* state, DisplayListCursor* cursor) {
    uint32_t a = (*cursor)[1];
    uint32_t b = (*cursor)[0];
    // Stops once the rest of w1 is zero, so a zero byte below a non-zero one still draws. With w1
    // 0x00005410 and a low byte of 0x32 in w0, the triangles are 0-1-2 and 4-5-3.
    while (a != 0) {
        rspOf(state).drawTriangle(a & 0xFu, (a >> 4) & 0xFu, b & 0xFu);
        a >>= 8;
        b >>= 4;
    }
}

// PD: count w0 20:4 + 1, first w0 16:4.
void vertexPD(RendererState* state, DisplayListCursor* cursor) {
    rspOf(state).loadVerticesPD((*cursor)[1], extractW0(*cursor, 20, 4) + 1, extractW0(*cursor, 16, 4));
}

void vertexColorBase(RendererState* state, DisplayListCursor* cursor) { rspOf(state).setVertexColorBase((*cursor)[1]); }

// Wave Race: count w0 9:7, first w0 16:8 / 5.
void vertexWaveRace(RendererState* state, DisplayListCursor* cursor) {
    // The count is stored as it is, without the plus one of F3D: w0 0x040A0800 loads 4 vertices
    // starting at index 2.
    rspOf(state).loadVertices((*cursor)[1], extractW0(*cursor, 9, 7), extractW0(*cursor, 16, 8) / 5);
}

void triangleWaveRace(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    rspOf(state).drawTriangle(extractW1(c, 16, 8) / 5, extractW1(c, 8, 8) / 5, extractW1(c, 0, 8) / 5);
}

void triangle2WaveRace(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    // The first triangle comes from the 24 bits of w0 below the opcode, the second from the same
    // positions in w1.
    rspOf(state).drawTrianglePair(extractW0(c, 16, 8) / 5, extractW0(c, 8, 8) / 5, extractW0(c, 0, 8) / 5,
                                  extractW1(c, 16, 8) / 5, extractW1(c, 8, 8) / 5, extractW1(c, 0, 8) / 5);
}

}  // namespace

// The key is the position in the array, so callers must list the values in the fixed order of the
// constants. Clearing first keeps entries of an earlier setup from surviving.
void fillConstantMap(GBI& gbi, const std::array<uint32_t, 11>& values) {
    gbi.constants.clear();
    for (uint32_t key = 0; key < values.size(); key++) gbi.constants[key] = values[key];
}

void restartGeometry(RendererState* state) { state->rsp->reset(); }

void moveWordClipOrFog(RSP& rsp, uint32_t index, uint32_t offset, uint32_t value) {
    if (index == 8) {
        // The high half is the first fog value and the low half the second, both signed.
        rsp.setFog(static_cast<int16_t>(value >> 16), static_cast<int16_t>(value));
        return;
    }
    // Offsets below 4 or past the fourth ratio name no clip ratio.
    if (index == 4 && offset >= 4 && ((offset - 4) >> 3) <= 3) {
        // The ratios sit eight bytes apart from offset 4: offsets 4, 12, 20 and 28 are ratios 0 to
        // 3. The lower limit is tested first because the unsigned subtraction would wrap.
        rsp.setClipRatio(static_cast<uint8_t>((offset - 4) >> 3), static_cast<int16_t>(value));
    }
}

namespace F3D {

void fillConstants(GBI& gbi) {
    // mtxModelView, mtxProjection, mtxMul, mtxLoad, mtxNoPush, mtxPush, textureEnable,
    // shadingSmooth, cullFront, cullBack, cullBoth.
    fillConstantMap(gbi, {0, 0x1, 0, 0x2, 0, 0x4, 0x2, 0x200, 0x1000, 0x2000, 0x3000});
}

// A branch skips the push, so the end of its target returns to the caller of this list. A call
// whose return address cannot be pushed nulls the cursor instead of jumping.
void displayList(RendererState* state, DisplayListCursor* cursor) {
    // Bit 16 clear: a call, which returns here; set: a branch.
    if (extractW0(*cursor, 16, 1) == 0 && !state->pushReturnAddress(*cursor)) {
        *cursor = nullptr;
        return;
    }
    *cursor = state->jumpCursor(state->rsp->fromSegmentedMasked((*cursor)[1]));
}

// Takes back what displayList, or the call operation of noOp, pushed on the same stack.
void endDisplayList(RendererState* state, DisplayListCursor* cursor) { *cursor = state->popReturnAddress(); }

// Both halves only store w1 in the renderer state. The opcodes that reach them depend on the
// variant: half 1 is 0xB4 in F3D and 0xB3 in Wave Race.
void rdpHalf1(RendererState* state, DisplayListCursor* cursor) { state->rdpHalf1 = (*cursor)[1]; }
void rdpHalf2(RendererState* state, DisplayListCursor* cursor) { state->rdpHalf2 = (*cursor)[1]; }

// fmt w0 21:3, siz w0 19:2, width w0 0:12 + 1; the address is segmented.
void setTextureImage(RendererState* state, DisplayListCursor* cursor) {
    // The width is stored minus one: w0 0xFD10013F means format 0, size 2 and width 320. The
    // address is passed on unresolved, whereas displayList resolves its own.
    const DisplayListCursor c = *cursor;
    state->rsp->setTextureImage(static_cast<uint8_t>(extractW0(c, 21, 3)), static_cast<uint8_t>(extractW0(c, 19, 2)),
                                static_cast<uint16_t>(extractW0(c, 0, 12) + 1), c[1]);
}

void setDepthImage(RendererState* state, DisplayListCursor* cursor) { state->rsp->setDepthImage((*cursor)[1]); }

void setColorImage(RendererState* state, DisplayListCursor* cursor) {
    const DisplayListCursor c = *cursor;
    state->rsp->setColorImage(static_cast<uint8_t>(extractW0(c, 21, 3)), static_cast<uint8_t>(extractW0(c, 19, 2)),
                              static_cast<uint16_t>(extractW0(c, 0, 12) + 1), c[1]);
}

// Gives the look-at vectors and fog known values at the start of a task, through the resetFromTask
// hook in setup.
void reset(RendererState* state) {
    static constexpr float x[3] = {0.0f, 1.0f, 0.0f};
    static constexpr float y[3] = {1.0f, 0.0f, 0.0f};
    state->rsp->setLookAtVectors(x, y);
    state->rsp->setFog(256, 0);
}

void setup(GBI& gbi) {
    // Opcodes not assigned below keep whatever the table held before, as nothing here clears it.
    fillConstants(gbi);
    GBIHandler* t = gbi.commands;
    t[0x00] = noOp;
    t[0x01] = matrix;
    t[0x03] = moveMem;
    t[0x04] = vertex;
    t[0x06] = displayList;
    t[0x09] = nothing;
    t[0xB3] = rdpHalf2;
    t[0xB4] = rdpHalf1;
    t[0xB5] = quad<10>;
    t[0xB6] = clearGeometryMode;
    t[0xB7] = setGeometryMode;
    t[0xB8] = endDisplayList;
    t[0xB9] = setOtherModeL;
    t[0xBA] = setOtherModeH;
    t[0xBB] = texture;
    t[0xBC] = moveWord;
    t[0xBD] = popMatrix;
    t[0xBE] = nothing;
    t[0xBF] = triangle;
    t[0xC0] = nothing;
    t[0xFD] = setTextureImage;
    t[0xFE] = setDepthImage;
    t[0xFF] = setColorImage;
    gbi.resetFromTask = taskStartWith<reset>;
    gbi.resetFromLoad = nullptr;
}

void setupGE007(GBI& gbi) {
    setup(gbi);
    gbi.commands[0xB1] = triangle4;
    // 0xBC keeps moveWord as well, so both opcodes do the same here and popMatrix has no entry in
    // this variant.
    gbi.commands[0xBD] = moveWord;
}

void setupPD(GBI& gbi) {
    setup(gbi);
    gbi.commands[0x04] = vertexPD;
    gbi.commands[0x07] = vertexColorBase;
    gbi.commands[0xB1] = triangle4;
}

void setupWaveRace(GBI& gbi) {
    setup(gbi);
    gbi.commands[0x04] = vertexWaveRace;
    gbi.commands[0xBF] = triangleWaveRace;
    gbi.commands[0xB1] = triangle2WaveRace;
    gbi.commands[0xB5] = quad<5>;
    // The two halves sit one opcode lower than in F3D, so 0xB4 is emptied, 0xB3 changes from half
    // 2 to half 1, and 0xB2 takes half 2.
    gbi.commands[0xB4] = nullptr;
    gbi.commands[0xB3] = rdpHalf1;
    gbi.commands[0xB2] = rdpHalf2;
}

}  // namespace F3D
}  // namespace Prism
