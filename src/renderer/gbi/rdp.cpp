/*
 * Stores the registers of the emulated rasteriser and tells the renderer state which draw
 * attribute a write touched. The combiner, the colour registers and the scissor are kept as
 * stacks: setters write the top level, a push copies it one level up and a pop uncovers the level
 * below. A new colour or depth image raises a flag instead, and openFramebufferPair later submits
 * the current pair, enters one for the new images and lowers both flags. Scissors pass through an
 * alignment record that can shift them by a share of the colour image's width, so the image has to
 * be set before a scissor that depends on it.
 */
#include "gbi/rdp.h"

#include <algorithm>

#include "framebuffers/workload.h"
#include "gbi/interpreter.h"
#include "gbi/renderer_state.h"

namespace Prism {
namespace {

// Red is in the top byte and alpha in the lowest: 0xFF8000FF gives (1, 0.502, 0, 1).
float4 colorOf(uint32_t rgba) {
    return {static_cast<float>(rgba >> 24) / 255.0f, static_cast<float>((rgba >> 16) & 0xFFu) / 255.0f,
            static_cast<float>((rgba >> 8) & 0xFFu) / 255.0f, static_cast<float>(rgba & 0xFFu) / 255.0f};
}

// The upper bound wins when the bounds cross: every value then becomes the upper bound.
int32_t clampEdge(int64_t value, int32_t low, int32_t high) {
    // With bounds 100 and 50, a value of 70 is first raised to 100 and then lowered to 50. After
    // both tests the value lies within int32, so the cast loses nothing.
    if (value < low) value = low;
    if (value > high) value = high;
    return static_cast<int32_t>(value);
}

// The result is in quarter pixels: width 320 with origin 1024 gives 327680 >> 8 = 1280, which is
// 320 pixels. The largest product, 65535 x 2047, still fits 32 bits.
int64_t originShift(uint16_t width, uint16_t origin) {
    return origin < 2048 ? static_cast<int64_t>((static_cast<uint32_t>(width) * origin) >> 8) : 0;
}

// Copies the top of a stack one level up; a full stack (16 levels) ignores the push.
template <typename... Arrays>
void pushLevel(int32_t& size, Arrays&... arrays) {
    // The size counts levels, so the top is at size - 1 and the copy lands at index size. Arrays
    // that share one size must be passed in the same call, or their levels would drift apart.
    if (size >= RDP::stackDepth) return;
    ((arrays[size] = arrays[size - 1]), ...);
    size++;
}

// Drops the top level; true when there was one to drop.
bool popLevel(int32_t& size) {
    // The bottom level stays, which keeps size - 1 a valid index for the setters and the top
    // accessors.
    if (size < 2) return false;
    size--;
    return true;
}

}  // namespace

// Fills the length table that lets raw lists be stepped through, in units of 8 bytes. Opcode 0x0F
// has all three option bits, so it takes 4 + 8 + 8 + 2 = 22 units, or 176 bytes; opcodes outside
// the two ranges below take one.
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

// Drops every stack to one level and writes only level 0, which is enough because a push
// overwrites a higher level before it can be read. Tiles, images and texture memory keep their
// contents, and no draw attribute is marked.
void RDP::reset() {
    combineStackSize = envColorStackSize = primColorStackSize = primDepthStackSize = 1;
    blendColorStackSize = fogColorStackSize = fillColorStackSize = scissorStackSize = 1;
    envColor[0] = primColor[0] = primLOD[0] = primDepth[0] = blendColor[0] = fogColor[0] = float4();
    fillColor[0] = 0;
    otherModeL = otherModeH = 0;
    combine[0] = 0;
    std::fill(std::begin(convertK), std::end(convertK), 0);
    keyCenter = keyScale = float4();
    // 2048 x 2048 pixels: everything the console can address.
    scissor[0] = FixedRect(0, 0, 8192, 8192);
    scissorMode[0] = 0;
    // Forgets a raw command held half-finished from an earlier list, so its bytes are not joined
    // to the next one.
    partialBytes = 0;
    partialMissing = 0;
    resetExtended();
}

void RDP::resetExtended() {
    scissorOriginLeft[0] = scissorOriginRight[0] = 2048;
    extendedFlags = 0;
    // A default record has no origins, zero offsets and the full int32 range as bounds, so
    // coordinates pass through it unchanged.
    rectAlign = AlignmentRecord();
    scissorAlign = AlignmentRecord();
    extendedMode = 0;
}

// Without an interpreter the table set earlier, or null, stays in place.
void RDP::setCommandTable() {
    if (state->ext.interpreter != nullptr) rdpGBI = state->ext.interpreter->gbiManager.getRDPGBI();
}

// Bit 31 selects the wide form, but only while the override is on: 0x81234567 then becomes
// 0x01234567, and otherwise 0x00234567. An address with bit 31 clear keeps 24 bits in both cases.
uint32_t RDP::maskAddress(uint32_t address) const {
    if ((address >> 31) && state->frameOverrides.extendedAddressing) return address & 0x7FFFFFFFu;
    return address & 0x00FFFFFFu;
}

// ---------------------------------------------------------------- images, tiles, modes

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    // Masking comes before the comparison, so 0x80100000 and 0x00100000 count as the same image
    // and do not start a new framebuffer pair.
    address = maskAddress(address);
    if (colorImage.fmt == fmt && colorImage.siz == siz && colorImage.width == width && colorImage.address == address) return;
    colorImage = ImageDescriptor{address, fmt, siz, width};
    // The flag stays up until a pair is opened. Switching to another image and back without
    // drawing therefore still leads to a new pair.
    colorImageChanged = true;
}

void RDP::setDepthImage(uint32_t address) {
    address = maskAddress(address);
    if (address == depthImageAddress) return;
    depthImageAddress = address;
    depthImageChanged = true;
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    texture = ImageDescriptor{maskAddress(address), fmt, siz, width};
    state->setDrawAttribute(DrawAttributeTexture);
}

void RDP::setCombine(uint64_t value) {
    // A repeated value returns early and leaves the attribute unmarked.
    if (value == combine[combineStackSize - 1]) return;
    combine[combineStackSize - 1] = value;
    state->setDrawAttribute(DrawAttributeCombine);
}

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemAddress, uint8_t palette,
                  uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) {
    if (tile >= 8) return;
    TileDescriptor& t = tiles[tile];
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemAddress;
    t.palette = palette;
    t.cmt = cmt;
    t.cms = cms;
    t.maskt = maskt;
    t.masks = masks;
    t.shiftt = shiftt;
    t.shifts = shifts;
    state->setDrawAttribute(DrawAttributeTexture);
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    // A tile number past the eight makes storeTileSize return false, and nothing is marked.
    if (storeTileSize(tile, uls, ult, lrs, lrt)) state->setDrawAttribute(DrawAttributeTexture);
}

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    if (high == otherModeH && low == otherModeL) return;
    otherModeH = high;
    otherModeL = low;
    state->setDrawAttribute(DrawAttributeOtherMode);
}

// ---------------------------------------------------------------- colours and registers

void RDP::setEnvColor(uint32_t rgba) {
    envColor[envColorStackSize - 1] = colorOf(rgba);
    state->setDrawAttribute(DrawAttributeEnvColor);
}

void RDP::setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba) {
    // The LOD values share the primitive colour's stack size, so both are pushed and popped as
    // one.
    float4& lod = primLOD[primColorStackSize - 1];
    lod.x = lodFraction * (1.0f / 256.0f);
    lod.y = minLevel * (1.0f / 32.0f);
    primColor[primColorStackSize - 1] = colorOf(rgba);
    state->setDrawAttribute(DrawAttributePrimColor);
}

void RDP::setBlendColor(uint32_t rgba) {
    blendColor[blendColorStackSize - 1] = colorOf(rgba);
    state->setDrawAttribute(DrawAttributeBlendColor);
}

void RDP::setFogColor(uint32_t rgba) {
    fogColor[fogColorStackSize - 1] = colorOf(rgba);
    state->setDrawAttribute(DrawAttributeFogColor);
}

void RDP::setFillColor(uint32_t value) {
    fillColor[fillColorStackSize - 1] = value;
    state->setDrawAttribute(DrawAttributeFillColor);
}

void RDP::setPrimDepth(uint16_t z, uint16_t dz) {
    float4& depth = primDepth[primDepthStackSize - 1];
    // The top bit of z is dropped, so 0x7FFF and 0xFFFF both give 1.0, while dz uses its full 16
    // bits.
    depth.x = static_cast<float>(z & 0x7FFFu) * (1.0f / 32767.0f);
    depth.y = static_cast<float>(dz) * (1.0f / 65535.0f);
    state->setDrawAttribute(DrawAttributePrimDepth);
}

// Origin shifts and offsets are added first and the bounds applied last. The sums are 64-bit so
// that large offsets cannot overflow. With width 320, originRight 1024, lrx 0 and offsetRight -40,
// the right edge is 1280 - 40 = 1240, or pixel 310. The width is read now, so a later colour image
// does not move a stored scissor.
void RDP::storeScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const AlignmentRecord& a) {
    const uint16_t width = colorImage.width;
    const int64_t left = int64_t{ulx} + a.offsetLeft + originShift(width, a.originLeft);
    const int64_t top = int64_t{uly} + a.offsetTop;
    const int64_t right = int64_t{lrx} + a.offsetRight + originShift(width, a.originRight);
    const int64_t bottom = int64_t{lry} + a.offsetBottom;
    const int32_t level = scissorStackSize - 1;
    scissor[level] = FixedRect(clampEdge(left, a.minX, a.maxX), clampEdge(top, a.minY, a.maxY),
                               clampEdge(right, a.minX, a.maxX), clampEdge(bottom, a.minY, a.maxY));
    // The mode and origins go to the same level as the rectangle, so a pop brings back all four
    // together.
    scissorMode[level] = mode;
    scissorOriginLeft[level] = a.originLeft;
    scissorOriginRight[level] = a.originRight;
    state->setDrawAttribute(DrawAttributeScissor);
}

void RDP::setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    storeScissor(mode, ulx, uly, lrx, lry, scissorAlign);
}

void RDP::setScissorAligned(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                            const AlignmentRecord& align) {
    // The given record replaces the standing scissorAlign for this one scissor; the two are not
    // combined.
    storeScissor(mode, ulx, uly, lrx, lry, align);
}

void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    convertK[0] = k0;
    convertK[1] = k1;
    convertK[2] = k2;
    convertK[3] = k3;
    convertK[4] = k4;
    convertK[5] = k5;
    state->setDrawAttribute(DrawAttributeConvert);
}

void RDP::setKeyR(uint32_t center, uint32_t scale, uint32_t) {
    keyCenter.x = static_cast<float>(center) / 255.0f;
    keyScale.x = static_cast<float>(scale) / 255.0f;
    state->setDrawAttribute(DrawAttributeKey);
}

void RDP::setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t, uint32_t centerB, uint32_t scaleB, uint32_t) {
    keyCenter.y = static_cast<float>(centerG) / 255.0f;
    keyCenter.z = static_cast<float>(centerB) / 255.0f;
    keyScale.y = static_cast<float>(scaleG) / 255.0f;
    keyScale.z = static_cast<float>(scaleB) / 255.0f;
    state->setDrawAttribute(DrawAttributeKey);
}

// A hash of 0 stands for no override, which is how clearTileHashOverride removes one.
void RDP::setTileHashOverride(uint8_t tile, uint64_t hash) {
    if (tile >= 8) return;
    tileHashOverride[tile] = hash;
    state->setDrawAttribute(DrawAttributeTexture);
}

void RDP::clearTileHashOverride(uint8_t tile) { setTileHashOverride(tile, 0); }

// ---------------------------------------------------------------- extended stacks and flags

void RDP::pushCombine() { pushLevel(combineStackSize, combine); }
// Pushes mark no attribute, since the new top equals the old one.
void RDP::pushEnvColor() { pushLevel(envColorStackSize, envColor); }
void RDP::pushPrimColor() { pushLevel(primColorStackSize, primColor, primLOD); }
void RDP::pushBlendColor() { pushLevel(blendColorStackSize, blendColor); }
void RDP::pushFogColor() { pushLevel(fogColorStackSize, fogColor); }
void RDP::pushFillColor() { pushLevel(fillColorStackSize, fillColor); }
void RDP::pushScissor() { pushLevel(scissorStackSize, scissor, scissorMode, scissorOriginLeft, scissorOriginRight); }

// Marks the attribute only when a level was dropped; at the bottom level the value in force has
// not changed.
void RDP::popCombine() {
    if (popLevel(combineStackSize)) state->setDrawAttribute(DrawAttributeCombine);
}
void RDP::popEnvColor() {
    if (popLevel(envColorStackSize)) state->setDrawAttribute(DrawAttributeEnvColor);
}
void RDP::popPrimColor() {
    if (popLevel(primColorStackSize)) state->setDrawAttribute(DrawAttributePrimColor);
}
void RDP::popBlendColor() {
    if (popLevel(blendColorStackSize)) state->setDrawAttribute(DrawAttributeBlendColor);
}
void RDP::popFogColor() {
    if (popLevel(fogColorStackSize)) state->setDrawAttribute(DrawAttributeFogColor);
}
void RDP::popFillColor() {
    if (popLevel(fillColorStackSize)) state->setDrawAttribute(DrawAttributeFillColor);
}
void RDP::popScissor() {
    if (popLevel(scissorStackSize)) state->setDrawAttribute(DrawAttributeScissor);
}

void RDP::setExtendedFlag0(bool on) {
    extendedFlags = (extendedFlags & ~1u) | (on ? 1u : 0u);
    state->setDrawAttribute(DrawAttributeExtended);
}

// The two low bits of the value go to bits 1 and 2, and the other flags are kept: flags 9 with
// value 3 become 15.
void RDP::setExtendedFlags12(uint32_t value) {
    extendedFlags = (extendedFlags & ~6u) | ((value & 3u) << 1);
    state->setDrawAttribute(DrawAttributeExtended);
}

void RDP::setExtendedFlag3(bool on) {
    extendedFlags = (extendedFlags & ~8u) | (on ? 8u : 0u);
    state->setDrawAttribute(DrawAttributeExtended);
}

// ---------------------------------------------------------------- helpers

int32_t RDP::movedFromOrigin(int32_t x, uint16_t origin) const {
    // In quarter pixels: x 40 with width 320 and origin 512 moves by 640 to 680.
    return static_cast<int32_t>(x + originShift(colorImage.width, origin));
}

// The reason has to be worked out before the flags are lowered: 3 when the colour image changed,
// even if the depth image did too, and 4 otherwise. The flush and submission come before the new
// entry, so that pending draws are not counted to the new images.
void RDP::openFramebufferPair() {
    const uint32_t reason = colorImageChanged ? 3 : 4;
    state->flush();
    state->submitFramebufferPair(reason);
    if (Workload* w = state->currentWorkload()) {
        w->addEntry(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width, depthImageAddress);
    }
    colorImageChanged = false;
    depthImageChanged = false;
    state->setDrawAttribute(DrawAttributeFramebufferPair);
}

}  // namespace Prism
