// The S2DEX command sets (kind 9 S2DEX 1.x, kind 10 S2DEX2): the object texture loads, the
// object render mode and the unscaled background copy. Sprites, object rectangles and
// object matrices have no handler and are ignored. The backgrounds are in
// s2dex_background.cpp.
#include <algorithm>
#include <cstring>

#include "gbi/command_handlers.h"
#include "gbi/renderer_state.h"
#include "gbi/s2dex.h"

namespace Prism {
namespace S2DEX {
namespace {


// The handlers the S2DEX sets borrow from the family they grew out of, taken from that
// family's own table so that they stay one piece of code.
struct Borrowed {
    GBIHandler setOtherModeL = nothing;
    GBIHandler setOtherModeH = nothing;
    GBIHandler setOtherMode = nothing;
    GBIHandler moveWord = nothing;
};

// Fills a throwaway table with the family's own setup and copies out the handlers at the given
// opcodes. The full other-mode command is at 0xEF for both families, so it is no parameter.
Borrowed borrowFrom(void (*familySetup)(GBI&), uint8_t otherModeL, uint8_t otherModeH, uint8_t moveWord) {
    GBI family;
    familySetup(family);
    Borrowed b;
    b.setOtherModeL = family.commands[otherModeL];
    b.setOtherModeH = family.commands[otherModeH];
    b.setOtherMode = family.commands[0xEF];
    b.moveWord = family.commands[moveWord];
    return b;
}

// Built on first use and kept, so running a move word does not set up a whole table each time.
const Borrowed& f3dHandlers() {
    static const Borrowed b = borrowFrom(F3D::setup, 0xB9, 0xBA, 0xBC);
    return b;
}
const Borrowed& f3dex2Handlers() {
    static const Borrowed b = borrowFrom(F3DEX2::setup, 0xE2, 0xE3, 0xDB);
    return b;
}

// Index 8 stops here because it means something else in S2DEX than in the F3D family; the other
// indices go to the borrowed handler. The index is in the low byte of the first word.
void moveWordS2DEX(RendererState* state, DisplayListCursor* cursor) {
    if (extractW0(*cursor, 0, 8) == 8) return;
    f3dHandlers().moveWord(state, cursor);
}

void moveWordS2DEX2(RendererState* state, DisplayListCursor* cursor) {
    // In this encoding the index is in bits 16 to 23, not in the low byte.
    if (extractW0(*cursor, 16, 8) == 8) return;
    f3dex2Handlers().moveWord(state, cursor);
}

void objRenderMode(RendererState* state, DisplayListCursor* cursor) { state->rsp->setObjRenderMode((*cursor)[1]); }

// The RDP texture rectangle at its display-list opcode.
GBIHandler rdpTextureRectangle() {
    // Taken from a separate table, because slot 0xE4 of the S2DEX tables holds the guarded
    // version, which would end up calling itself.
    static const GBIHandler handler = [] {
        GBI rdpOnly;
        setupRDPCommands(rdpOnly, true);
        return rdpOnly.commands[0xE4];
    }();
    return handler;
}

// The texture rectangle only runs when the command after it is the microcode's RDP half 1
// (which carries its texture coordinates); otherwise it does nothing and the walk goes on
// with that command.
template <uint8_t HalfOneOpcode>
void guardedRectangle(RendererState* state, DisplayListCursor* cursor) {
    const uint8_t* here = reinterpret_cast<const uint8_t*>(*cursor);
    if (here < state->rdram) return;
    // A command is 8 bytes, so this is where the next one starts. The sum is kept in 64 bits and
    // checked before narrowing, and the next command is read only once it is known to lie in
    // memory.
    const uint64_t offset = static_cast<uint64_t>(here - state->rdram) + 8u;
    if (offset > UINT32_MAX || state->rdramBytes(static_cast<uint32_t>(offset), 8) == nullptr) return;
    if (opcodeOf(*cursor + 2) != HalfOneOpcode) return;
    GBIHandler rectangle = rdpTextureRectangle();
    if (rectangle != nullptr) rectangle(state, cursor);
}

void resetS2DEX(RendererState* state) { state->rsp->setObjRenderMode(0); }

// Also clears the record buffer and the status words, so no texture counts as loaded from before.
// `loadObjectTexture` later changes the load byte from 0x80 to 0x81.
void resetS2DEX2(RendererState* state) {
    RSP& rsp = *state->rsp;
    rsp.setObjRenderMode(0);
    std::memset(rsp.objData, 0, sizeof(rsp.objData));
    std::fill(std::begin(rsp.objStatus), std::end(rsp.objStatus), 0u);
    rsp.objLoadByte = 0x80;
}

}  // namespace

// Flipping bit 1 picks the other half of the same 32-bit word: console offset 10 is read at host
// offset 8.
uint16_t BackgroundRecord::half(const uint8_t* bytes, uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, bytes + (offset ^ 2u), 2);
    return v;
}

// A single check covers all 36 bytes, so the reads below need none. On failure the fields keep
// their old values.
bool BackgroundRecord::read(RendererState* state, uint32_t address) {
    const uint8_t* p = state->rdramBytes(address, size);
    if (p == nullptr) return false;
    imageX = half(p, 0);
    imageW = half(p, 2);
    frameX = static_cast<int16_t>(half(p, 4));
    frameW = half(p, 6);
    imageY = half(p, 8);
    imageH = half(p, 10);
    frameY = static_cast<int16_t>(half(p, 12));
    frameH = half(p, 14);
    // Whole words are already in host order and need no offset change.
    std::memcpy(&imagePtr, p + 16, 4);
    imageLoad = half(p, 20);
    // The byte at offset 22 is read at 21 and the one at 23 at 20.
    imageFmt = p[22 ^ 3];
    imageSiz = p[23 ^ 3];
    imagePal = static_cast<uint8_t>(half(p, 24) & 0xFFu);
    imageFlip = half(p, 26);
    word28 = half(p, 28);
    word30 = half(p, 30);
    std::memcpy(&imageYorig, p + 32, 4);
    return true;
}

// Copies the record into `objData` and loads from there. A count shorter than a record leaves the
// remaining bytes from the previous command in use.
void objLoadTexture(RendererState* state, DisplayListCursor* cursor) {
    RSP& rsp = *state->rsp;
    // The low byte holds the length less one: 0x17 means 24 bytes. 0xFF wraps to 0, so nothing is
    // copied and the record already in the buffer is used again.
    const uint32_t count = ((*cursor)[0] + 1u) & 0xFFu;
    const uint32_t address = rsp.fromSegmentedMasked((*cursor)[1]) & 0xFFFFF8u;
    if (count != 0) {
        const uint8_t* source = state->rdramBytes(address, count);
        if (source == nullptr) return;
        std::memcpy(rsp.objData, source, count);
    }
    loadObjectTexture(state, rsp.objData);
}

bool loadObjectTexture(RendererState* state, const uint8_t* record) {
    RSP& rsp = *state->rsp;
    auto word = [record](uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, record + offset, 4);
        return v;
    };
    auto half = [record](uint32_t offset) { return BackgroundRecord::half(record, offset); };
    const uint32_t type = word(0);
    const uint32_t image = word(4);
    const uint32_t tmem = half(8);
    const uint32_t size = half(10);
    const uint32_t line = half(12);
    const uint32_t sid = half(14);
    const uint32_t flag = word(16);
    const uint32_t mask = word(20);

    // Only four status words exist (sid 0, 4, 8, 12): a load naming another would change
    // state the microcode does not have, so it is refused whole.
    if (sid >= 4u * std::size(rsp.objStatus)) return false;
    uint32_t& status = rsp.objStatus[sid / 4];
    // The status word remembers what was loaded last: if its masked bits already equal the flag,
    // the load is skipped. A flag with bits outside the mask can never match, so such a record
    // loads every time.
    if ((status & mask) == flag) return false;
    // Only the masked bits change, so several textures can share one status word.
    status = (flag & mask) | (status & ~mask);
    rsp.objLoadByte = 0x81;

    RDP& rdp = *state->rdp;
    const uint32_t width = size + 1u;
    rdp.setTextureImage(0, 2, static_cast<uint16_t>(width), rsp.fromSegmented(image));
    // Sign extension keeps the upper bits of the width: a byte of 0xFC becomes -4 and rounds any
    // width down to a multiple of 4, where a plain 0xFC would also cut off widths above 255.
    const int32_t roundMask = static_cast<int8_t>((type >> 16) & 0xFFu);
    // Packs format, size, line and TMEM address as in the RDP tile command, then takes them apart
    // again for the call. A width of 80 texels shifted left by 7 ends up as a line of 20 words.
    const uint32_t packed = ((type << 8) & 0xFF0000u) | ((static_cast<uint32_t>(roundMask) & width) << 7) | tmem;
    rdp.setTile(7, static_cast<uint8_t>(packed >> 21), static_cast<uint8_t>((packed >> 19) & 3u),
                static_cast<uint16_t>((packed >> 9) & 0x1FFu), static_cast<uint16_t>(packed & 0x1FFu), 0, 0, 0, 0,
                0, 0, 0);
    // `size` is the last texel, so 79 gives 316 in 10.2. The top four bits of `line` are merged
    // into the low end, and its other twelve become the last argument of the tile and block loads.
    const uint16_t lrs = static_cast<uint16_t>(((size << 2) & 0xFFCu) | (line >> 12));
    const uint16_t low = static_cast<uint16_t>(line & 0xFFFu);
    switch (type & 0x3Fu) {
    case 0x30: rdp.loadTLUT(7, 0, 0, lrs, 0); break;
    case 0x34: rdp.loadTile(7, 0, 0, lrs, low); break;
    case 0x33: rdp.loadBlock(7, 0, 0, lrs, low); break;
    default: break;
    }
    return true;
}

void setupS2DEX(GBI& gbi) {
    F3D::fillConstants(gbi);
    // Must come before the assignments below. Slots from 0xE4 up are left alone, so those not set
    // here keep what the table already held.
    for (uint32_t op = 0; op < 0xE4; op++) gbi.commands[op] = nothing;
    GBIHandler* t = gbi.commands;
    const Borrowed& f3d = f3dHandlers();
    t[0x00] = F3D::noOp;
    t[0x01] = bg1Cycle;
    t[0x02] = bgCopy;
    t[0x06] = F3D::displayList;
    t[0xAF] = F3DEX::loadUCode;
    t[0xB1] = objRenderMode;
    t[0xB3] = F3D::rdpHalf2;
    t[0xB4] = F3D::rdpHalf1;
    t[0xB8] = F3D::endDisplayList;
    t[0xB9] = f3d.setOtherModeL;
    t[0xBA] = f3d.setOtherModeH;
    t[0xBC] = moveWordS2DEX;
    // Four opcodes share one handler, because the kind of load is read from the record and not
    // from the opcode.
    for (uint32_t op = 0xC1; op <= 0xC4; op++) t[op] = objLoadTexture;
    // The half-one opcode must match the slot of `rdpHalf1` in the same table, 0xB4 here and 0xE1
    // in the other set; otherwise the guard would drop every rectangle.
    t[0xE4] = guardedRectangle<0xB4>;
    t[0xFD] = F3D::setTextureImage;
    t[0xFE] = F3D::setDepthImage;
    t[0xFF] = F3D::setColorImage;
    gbi.resetFromTask = taskStartWith<resetS2DEX>;
    gbi.resetFromLoad = nullptr;
}

void setupS2DEX2(GBI& gbi) {
    F3DEX2::fillConstants(gbi);
    for (uint32_t op = 0; op < 0xE4; op++) gbi.commands[op] = nothing;
    // The RDP commands move aside for the microcode's own at 0xEF and 0xF1.
    GBIHandler* t = gbi.commands;
    const Borrowed& f3dex2 = f3dex2Handlers();
    for (uint32_t op = 0x05; op <= 0x08; op++) t[op] = objLoadTexture;
    t[0x09] = bg1Cycle;
    t[0x0A] = bgCopy;
    t[0x0B] = objRenderMode;
    t[0xDB] = moveWordS2DEX2;
    t[0xDD] = F3DEX::loadUCode;
    t[0xDE] = F3D::displayList;
    t[0xDF] = F3D::endDisplayList;
    t[0xE0] = F3D::noOp;
    t[0xE1] = F3D::rdpHalf1;
    t[0xE2] = f3dex2.setOtherModeL;
    t[0xE3] = f3dex2.setOtherModeH;
    t[0xE4] = guardedRectangle<0xE1>;
    // Assigned explicitly because this set uses 0xF1 for the second RDP half and 0xEF for the full
    // other mode.
    t[0xEF] = f3dex2.setOtherMode;
    t[0xF1] = F3D::rdpHalf2;
    t[0xFD] = F3D::setTextureImage;
    t[0xFE] = F3D::setDepthImage;
    t[0xFF] = F3D::setColorImage;
    gbi.resetFromTask = taskStartWith<resetS2DEX2>;
    // Here a microcode load also resets the object state, while the older set leaves it as it was.
    gbi.resetFromLoad = resetS2DEX2;
}

}  // namespace S2DEX
}  // namespace Prism
