// The renderer's own display-list commands, which no console microcode has: aligned
// rectangles, scissors and viewports, state stacks, matrix groups, extra vertex and matrix
// formats and per-frame settings. They travel in 8-byte commands whose opcode byte is the
// interpreter's extended opcode (switched on by the magic no-op); w0 bits 0-23 are the id.
// A command with following words moves the cursor onto the last word it consumed.
#include <cstring>

#include "gbi/command_handlers.h"
#include "gbi/interpreter.h"
#include "gbi/rdp.h"
#include "gbi/renderer_state.h"
#include "gbi/rsp.h"

namespace Prism {
namespace {

using Handler = GBIHandler;

// Runs one of the renderer's own commands at a time: the id picks a function from a table, which
// cuts bit fields out of the command words and hands them to the RSP, the RDP or the renderer
// state. Commands longer than eight bytes first collect their words through readWords, which moves
// the shared cursor, and they change no state when that read fails. The magic no-op at the end is
// a separate entry: it answers the game's query, switches the extended opcode on or off, and calls
// or branches to other display lists.
int32_t signedHalf(uint32_t word, uint32_t shift) { return static_cast<int16_t>(extractBits(word, shift, 16)); }

// The words of a command and up to two following commands: w1, then w2/w3 and w4/w5.
struct Words {
    // Words that were not requested stay zero, so w4 and w5 are 0 after a read of one following
    // command.
    uint32_t w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0;
};

// Reads `following` commands after the current one; false (the walk has ended) when they
// are not in the memory image.
bool readWords(RendererState* state, DisplayListCursor* cursor, int following, Words& out) {
    // w1 has to be taken before nextCommand moves the cursor, because afterwards the same
    // expression reads the following command.
    out.w1 = (*cursor)[1];
    if (following >= 1) {
        if (!state->nextCommand(cursor)) return false;
        out.w2 = (*cursor)[0];
        out.w3 = (*cursor)[1];
    }
    if (following >= 2) {
        if (!state->nextCommand(cursor)) return false;
        out.w4 = (*cursor)[0];
        out.w5 = (*cursor)[1];
    }
    return true;
}

// Callers pass 12-bit fields, so the 16-bit casts lose nothing. The offsets start at zero and
// alignmentWithOffsets overwrites them; the minimum and maximum bounds are not touched here, and
// scissorAlign sets them itself.
AlignmentRecord origins(uint32_t left, uint32_t right) {
    AlignmentRecord a;
    a.originLeft = static_cast<uint16_t>(left);
    a.originRight = static_cast<uint16_t>(right);
    a.offsetLeft = a.offsetTop = a.offsetRight = a.offsetBottom = 0;
    return a;
}

// ulx w 16:16, uly w 0:16, lrx w' 16:16, lry w' 0:16, all signed.
struct Corners {
    int32_t ulx, uly, lrx, lry;
};
// Each half is sign-extended on its own: an upper left word of 0xFFF00010 gives ulx -16 and uly
// 16.
Corners corners(uint32_t upperLeft, uint32_t lowerRight) {
    return {signedHalf(upperLeft, 16), signedHalf(upperLeft, 0), signedHalf(lowerRight, 16), signedHalf(lowerRight, 0)};
}

void noOperation(RendererState*, DisplayListCursor*) {}

// Takes three commands in all. The three low bits of w1 are a field of their own, which moves the
// origins up to bits 3-14 and 15-26, while fillRectAligned has them at 0-11 and 12-23. w4 and w5
// are four signed halves, passed high half first.
void texRectAligned(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 2, w)) return;
    const Corners c = corners(w.w2, w.w3);
    // Bit 7 is both the flip flag and a bit of the left origin.
    state->rdp->texRectAligned(c.ulx, c.uly, c.lrx, c.lry, static_cast<uint8_t>(extractBits(w.w1, 0, 3)),
                               static_cast<int16_t>(w.w4 >> 16), static_cast<int16_t>(w.w4),
                               static_cast<int16_t>(w.w5 >> 16), static_cast<int16_t>(w.w5), (w.w1 >> 7) & 1u,
                               origins(extractBits(w.w1, 3, 12), extractBits(w.w1, 15, 12)));
}

void fillRectAligned(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 1, w)) return;
    const Corners c = corners(w.w2, w.w3);
    // A w1 of 0x00ABC123 gives the left origin 0x123 and the right origin 0xABC.
    state->rdp->fillRectAligned(c.ulx, c.uly, c.lrx, c.lry, origins(extractBits(w.w1, 0, 12), extractBits(w.w1, 12, 12)));
}

// Only w3 of the following command is used, as the address; w2 is consumed but ignored.
void viewportAligned(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 1, w)) return;
    state->rsp->setViewportAligned(w.w3, static_cast<uint16_t>(extractBits(w.w1, 0, 12)), 0, 0);
}

void scissorAligned(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 1, w)) return;
    const Corners c = corners(w.w2, w.w3);
    // The two low bits of w1 are a separate field, so the origins sit two bits higher than in
    // fillRectAligned, at bits 2-13 and 14-25.
    state->rdp->setScissorAligned(static_cast<uint8_t>(extractBits(w.w1, 0, 2)), c.ulx, c.uly, c.lrx, c.lry,
                                  origins(extractBits(w.w1, 2, 12), extractBits(w.w1, 14, 12)));
}

// Origins w1 0:12 and 12:12 with the offsets of w2 and w3.
AlignmentRecord alignmentWithOffsets(const Words& w) {
    // The offsets are signed, so an edge can move either way from its origin: w2 holds left and
    // top, w3 right and bottom.
    AlignmentRecord a = origins(extractBits(w.w1, 0, 12), extractBits(w.w1, 12, 12));
    const Corners c = corners(w.w2, w.w3);
    a.offsetLeft = c.ulx;
    a.offsetTop = c.uly;
    a.offsetRight = c.lrx;
    a.offsetBottom = c.lry;
    return a;
}

void rectAlign(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 1, w)) return;
    state->rdp->setRectAlign(alignmentWithOffsets(w));
}

void viewportAlign(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 1, w)) return;
    // There is a single origin and a single pair of signed offsets, both in w2, so w3 is consumed
    // without being read.
    state->rsp->setViewportAlign(static_cast<uint16_t>(extractBits(w.w1, 0, 12)), static_cast<int16_t>(w.w2 >> 16),
                                 static_cast<int16_t>(w.w2));
}

void scissorAlign(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 2, w)) return;
    AlignmentRecord a = alignmentWithOffsets(w);
    // The bounds are zero-extended, unlike the offsets above: a half of 0xFFFF becomes 65535, not
    // -1.
    a.minX = static_cast<int32_t>(extractBits(w.w4, 16, 16));
    a.minY = static_cast<int32_t>(extractBits(w.w4, 0, 16));
    a.maxX = static_cast<int32_t>(extractBits(w.w5, 16, 16));
    a.maxY = static_cast<int32_t>(extractBits(w.w5, 0, 16));
    state->rdp->setScissorAlign(a);
}

void refreshRate(RendererState* state, DisplayListCursor* cursor) {
    state->setRefreshRate(static_cast<uint16_t>(extractW1(*cursor, 0, 16)));
}

void vertexTestZ(RendererState* state, DisplayListCursor* cursor) {
    state->rsp->vertexTestZ(static_cast<uint8_t>(extractW1(*cursor, 0, 8)));
}

void endVertexTestZ(RendererState* state, DisplayListCursor*) { state->rsp->endVertexTestZ(); }

// The settings of a matrix group from w2 (two bits each, at their positions).
MatrixGroupSettings groupSettings(uint32_t w2) {
    auto two = [w2](uint32_t shift) { return static_cast<uint8_t>(extractBits(w2, shift, 2)); };
    // The values are matched to the struct's fields by position, so this order follows
    // MatrixGroupSettings and not the bit order; moving a field there would silently shift the
    // settings. Together they cover bits 3-25 of w2 without a gap, and bits 0-2 are left to
    // matrixGroup.
    return {two(3), two(5), two(7), two(9), two(11), two(13), two(22), two(15), two(24), two(17), two(20),
            static_cast<uint8_t>(extractBits(w2, 19, 1))};
}

// One body serves two ids: 12 passes 0 and 19 passes 1, in both of the last two arguments. w1 goes
// through whole, and the three low bits of w2 are single flags.
template <uint8_t EditByAddress>
void matrixGroup(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 1, w)) return;
    state->rsp->matrixGroup(w.w1, w.w2 & 1u, (w.w2 >> 1) & 1u, static_cast<uint8_t>((w.w2 >> 2) & 1u),
                            groupSettings(w.w2), EditByAddress, EditByAddress);
}

void popMatrixGroups(RendererState* state, DisplayListCursor* cursor) {
    state->rsp->popMatrixGroup(static_cast<uint8_t>(extractW1(*cursor, 0, 8)), extractW0(*cursor, 8, 1) != 0);
}

void extendedFlag0(RendererState* state, DisplayListCursor* cursor) { state->rdp->setExtendedFlag0((*cursor)[1] & 1u); }
void extendedFlags12(RendererState* state, DisplayListCursor* cursor) {
    state->rdp->setExtendedFlags12(extractW1(*cursor, 0, 2));
}
void extendedFlag3(RendererState* state, DisplayListCursor* cursor) { state->rdp->setExtendedFlag3((*cursor)[1] & 1u); }
void forceBranch(RendererState* state, DisplayListCursor* cursor) { state->rsp->setForceBranch((*cursor)[1] & 1u); }
void renderToRAM(RendererState* state, DisplayListCursor* cursor) {
    state->setRenderToRAMOverride(static_cast<uint8_t>((*cursor)[1] & 1u));
}

// Both byte fields of w1 are passed as stored, without the plus one that the F3D vertex command
// applies to its count. w2 is ignored.
void extendedVertices(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 1, w)) return;
    state->rsp->loadVerticesEX(w.w3, extractBits(w.w1, 8, 8), extractBits(w.w1, 0, 8));
}

// Turns an RSP member function without arguments into a plain function that fits the table, so the
// push and pop commands need no handler of their own. The raw pointer is fetched because the
// standard smart pointers have no ->* operator.
template <void (RSP::*Operation)()>
void rspCall(RendererState* state, DisplayListCursor*) {
    (state->rsp.get()->*Operation)();
}
template <void (RDP::*Operation)()>
void rdpCall(RendererState* state, DisplayListCursor*) {
    (state->rdp.get()->*Operation)();
}

void ditherNoise(RendererState* state, DisplayListCursor* cursor) {
    // Fixed point with ten fraction bits: 1024 gives 1.0 and 512 gives 0.5.
    state->setDitherNoiseStrength(static_cast<float>(extractW1(*cursor, 0, 16)) / 1024.0f);
}
void extendedAddressing(RendererState* state, DisplayListCursor* cursor) {
    state->setExtendedAddressing((*cursor)[1] & 1u);
}
void projSplitMatrix(RendererState* state, DisplayListCursor* cursor) { state->rsp->loadProjSplitMatrix((*cursor)[1]); }
void viewSplitMatrix(RendererState* state, DisplayListCursor* cursor) { state->rsp->loadViewSplitMatrix((*cursor)[1]); }
void nearClipping(RendererState* state, DisplayListCursor* cursor) {
    // The command's bit means clipping is on while the setter takes the opposite sense, hence the
    // inversion: bit 0 set passes 0, clear passes 1.
    state->rsp->setNoNearClipping(((*cursor)[1] & 1u) ? 0 : 1);
}

void floatMatrix(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 1, w)) return;
    // The XOR flips the push bit of the parameters before they reach the loader. With a push bit
    // of 0x4, 0x02 becomes 0x06 and 0x06 becomes 0x02; with a push bit of 0 they pass unchanged.
    state->rsp->loadMatrixFloat(w.w3, static_cast<uint8_t>(extractBits(w.w1, 0, 8) ^ state->rsp->matrixPushBit));
}

void vertexArray(RendererState* state, DisplayListCursor* cursor) {
    Words w;
    if (!readWords(state, cursor, 1, w)) return;
    // The geometry state has two arrays (positions and their deltas); other indices are
    // refused here, as the state refuses them.
    const uint32_t index = extractBits(w.w1, 1, 4);
    // The field can hold 0 to 15. By now readWords has moved the cursor, so a refused command
    // still has its second half stepped over.
    if (index >= 2) return;
    state->rsp->setVertexArray(static_cast<uint8_t>(w.w1 & 1u), index, w.w2, w.w3);
}

void framePosition(RendererState* state, DisplayListCursor* cursor) {
    // Both halves are unsigned before the cast, so 0x00030005 gives 3 and 5, and 0xFFFF would give
    // 65535.
    state->setFramePosition(static_cast<int32_t>(extractW1(*cursor, 16, 16)), static_cast<int32_t>(extractW1(*cursor, 0, 16)));
}
void extendedMode(RendererState* state, DisplayListCursor* cursor) {
    state->rdp->setExtendedMode(static_cast<uint8_t>(extractW1(*cursor, 0, 2)));
}
void frameFlag(RendererState* state, DisplayListCursor*) { state->frameOverrides.frameFlag = 1; }

// The position in this table is the command id, so a new command goes at the end and the order
// must not change. The entries must match extendedCommandCount: too few would leave null pointers,
// which extendedCommand calls without a check. That is also why ids 0 and 1 have a function that
// does nothing.
constexpr Handler commands[extendedCommandCount] = {
    noOperation,                      // 0
    noOperation,                      // 1
    texRectAligned,                   // 2
    fillRectAligned,                  // 3
    viewportAligned,                  // 4
    scissorAligned,                   // 5
    rectAlign,                        // 6
    viewportAlign,                    // 7
    scissorAlign,                     // 8
    refreshRate,                      // 9
    vertexTestZ,                      // 10
    endVertexTestZ,                   // 11
    matrixGroup<0>,                   // 12
    popMatrixGroups,                  // 13
    extendedFlag0,                    // 14
    extendedFlags12,                  // 15
    extendedFlag3,                    // 16
    forceBranch,                      // 17
    renderToRAM,                      // 18
    matrixGroup<1>,                   // 19
    extendedVertices,                 // 20
    rspCall<&RSP::pushViewport>,      // 21
    rspCall<&RSP::popViewport>,       // 22
    rdpCall<&RDP::pushScissor>,       // 23
    rdpCall<&RDP::popScissor>,        // 24
    rspCall<&RSP::pushOtherMode>,     // 25
    rspCall<&RSP::popOtherMode>,      // 26
    rdpCall<&RDP::pushCombine>,       // 27
    rdpCall<&RDP::popCombine>,        // 28
    rspCall<&RSP::pushProjectionMatrix>,  // 29
    rspCall<&RSP::popProjectionMatrix>,   // 30
    rdpCall<&RDP::pushEnvColor>,      // 31
    rdpCall<&RDP::popEnvColor>,       // 32
    rdpCall<&RDP::pushBlendColor>,    // 33
    rdpCall<&RDP::popBlendColor>,     // 34
    rdpCall<&RDP::pushFogColor>,      // 35
    rdpCall<&RDP::popFogColor>,       // 36
    rdpCall<&RDP::pushFillColor>,     // 37
    rdpCall<&RDP::popFillColor>,      // 38
    rdpCall<&RDP::pushPrimColor>,     // 39
    rdpCall<&RDP::popPrimColor>,      // 40
    rspCall<&RSP::pushGeometryMode>,  // 41
    rspCall<&RSP::popGeometryMode>,   // 42
    ditherNoise,                      // 43
    extendedAddressing,               // 44
    projSplitMatrix,                  // 45
    viewSplitMatrix,                  // 46
    nearClipping,                     // 47
    floatMatrix,                      // 48
    vertexArray,                      // 49
    framePosition,                    // 50
    extendedMode,                     // 51
    frameFlag,                        // 52
};

}  // namespace

void extendedCommand(RendererState* state, DisplayListCursor* cursor) {
    const uint32_t id = extractW0(*cursor, 0, 24);
    // Keeps the index inside the table. An unknown id leaves the cursor where it is, since nothing
    // tells how many words belong to it.
    if (id >= extendedCommandCount) return;
    commands[id](state, cursor);
}

namespace F3D {

// Any other value in the low 24 bits makes this an ordinary no-op. With the magic value, the top
// four bits of w1 choose the operation and the lower 28 are its argument: 0x10000064 is operation
// 1 with argument 0x64, which makes 0x64 the extended opcode.
void noOp(RendererState* state, DisplayListCursor* cursor) {
    if (extractW0(*cursor, 0, 24) != 0x525464u) return;
    const uint32_t w1 = (*cursor)[1];
    const uint32_t a = w1 & 0x0FFFFFFFu;
    switch (w1 >> 28) {
    case 0: {
        // Tells the game that this renderer understands the extended commands.
        uint8_t* target = state->rdramBytes(state->rsp->fromSegmentedMasked(a), 4);
        // An address that yields no memory gets no answer and the walk goes on. The copy writes
        // the 1 in the host's byte order and needs no aligned target.
        if (target != nullptr) {
            const uint32_t one = 1;
            std::memcpy(target, &one, 4);
        }
        break;
    }
    case 1: state->setExtendedOpcode(static_cast<uint8_t>(a & 0xFFu)); break;
    case 2: state->disableExtended(); break;
    case 3:
        // A call: the return address is taken from the cursor, so it must be pushed before the
        // jump. If the push fails, the cursor becomes null instead of entering a list that could
        // not return.
        if (!state->pushReturnAddress(*cursor)) {
            *cursor = nullptr;
            break;
        }
        *cursor = state->jumpCursor(state->rsp->fromSegmentedMasked(a));
        break;
    // A branch: nothing is pushed, so the end of the target list returns to whoever called the
    // current one.
    case 4: *cursor = state->jumpCursor(state->rsp->fromSegmentedMasked(a)); break;
    default: break;
    }
}

}  // namespace F3D

}  // namespace Prism
