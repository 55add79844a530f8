// The geometry state's setters: each stores what its command handler extracted and raises
// the change flags or draw attributes that make the vertex path or the draw-call flush pick
// the new value up. Indices that would address past an array are refused.
#include <cmath>
#include <cstring>

#include "framebuffers/workload.h"
#include "gbi/console_memory.h"
#include "gbi/renderer_state.h"
#include "gbi/rsp.h"

namespace Prism {
namespace {

// Keeps the bits of `word` outside the field of `length` bits at `shift`, then ORs `data`.
uint32_t replaceField(uint32_t word, uint32_t length, uint32_t shift, uint32_t data) {
    // The arithmetic is done in 64 bits so that a length of 32 still gives a full mask. Length 4
    // at shift 4 gives field 0xF and mask 0xF0. A shift of 32 or more moves the field out of the
    // low word, which leaves the mask empty.
    const uint64_t field = length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
    const uint32_t mask = shift >= 64 ? 0u : static_cast<uint32_t>(field << shift);
    return (word & ~mask) | data;
}

}  // namespace

// ---------------------------------------------------------------- lights, fog, texture

void RSP::setLight(uint8_t index, uint32_t address) {
    if (index >= lightSlots) return;
    // All 16 bytes must be readable before any is copied. On null the old light stays and no flag
    // is raised.
    const uint8_t* source = memory(fromSegmentedMasked(address), 16);
    if (source == nullptr) return;
    std::memcpy(lights[index], source, 16);
    lightsChanged = 1;
}

// Only the first eight bytes of the light change; whatever setLight stored after them stays.
void RSP::setLightColor(uint8_t index, uint32_t color) {
    if (index >= lightSlots) return;
    // Colour and its copy are console bytes 0-3 and 4-7: the first two host words.
    std::memcpy(lights[index], &color, 4);
    std::memcpy(lights[index] + 4, &color, 4);
    lightsChanged = 1;
}

// The count is taken from the low eight bits alone: 0x102 gives 2.
void RSP::setNumLights(uint32_t count) {
    numLights = static_cast<int32_t>(count & 0xFFu);
    lightsChanged = 1;
}

// Reads three signed bytes as a direction and scales it to length one: (3, 4, 0) has length 5 and
// becomes (0.6, 0.8, 0).
void RSP::setLookAt(uint8_t which, uint32_t address) {
    const uint8_t* source = memory(fromSegmentedMasked(address), 16);
    if (source == nullptr) return;
    const float x = consoleSignedByte(source, 8);
    const float y = consoleSignedByte(source, 9);
    const float z = consoleSignedByte(source, 10);
    float3 direction;
    // An all-zero vector has no length to divide by; 0/0 would put NaN into the direction.
    if (x != 0.0f || y != 0.0f || z != 0.0f) {
        const float length = std::sqrt((x * x + y * y) + z * z);
        direction = {x / length, y / length, z / length};
    }
    // A selector other than 1 lands in entry 0, so the index cannot leave the array.
    lookAt[which == 1 ? 1 : 0] = direction;
    lookAtChanged = 1;
}

// Stores both directions exactly as given: unlike setLookAt, nothing is normalised here.
void RSP::setLookAtVectors(const float x[3], const float y[3]) {
    lookAt[0] = {x[0], x[1], x[2]};
    lookAt[1] = {y[0], y[1], y[2]};
    lookAtChanged = 1;
}

void RSP::setFog(int16_t multiplier, int16_t offset) {
    fog = RSPFog{static_cast<float>(multiplier), static_cast<float>(offset)};
    fogChanged = 1;
}

// No flag is raised here. drawIndexedTriangle compares the on state, tile and level count with the
// pending draw call and raises the texture attribute itself when one differs.
void RSP::setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    textureTile = tile;
    textureLevels = static_cast<uint8_t>(level + 1);
    textureOn = on;
    textureScaleS = scaleS;
    textureScaleT = scaleT;
}

// ---------------------------------------------------------------- viewports and clipping

void RSP::setViewport(uint32_t address) { setViewportAligned(address, viewportOrigin, viewportOffsetX, viewportOffsetY); }

// Overwrites the top viewport from eight console halves. X and y are in quarter units, so a stored
// 640 becomes 160; z is divided by 1024.
void RSP::setViewportAligned(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    const uint8_t* v = memory(fromSegmentedMasked(address), 16);
    if (v == nullptr) return;
    const int32_t level = viewportStackSize - 1;
    RSPViewport& viewport = viewportStack[level];
    viewport.scale = {consoleHalf(v, 0) / 4.0f, consoleHalf(v, 2) / 4.0f, consoleHalf(v, 4) / 1024.0f};
    // The origin adjustment and the offset are both applied before the division, so offsets are in
    // quarters too: an offsetX of 4 moves the viewport by 1.
    const int32_t translateX = state->rdp->movedFromOrigin(consoleHalf(v, 8), origin);
    viewport.translate = {static_cast<float>(translateX + offsetX) / 4.0f,
                          static_cast<float>(consoleHalf(v, 10) + offsetY) / 4.0f, consoleHalf(v, 12) / 1024.0f};
    // The origin is stacked beside its viewport, and pushViewport must copy both to keep the two
    // levels in step.
    viewportOriginStack[level] = origin;
    viewportChanged = 1;
}

// Takes effect at the next setViewport. The viewport already on the stack keeps the alignment it
// was loaded with, so no change flag is needed.
void RSP::setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY) {
    viewportOrigin = origin;
    viewportOffsetX = offsetX;
    viewportOffsetY = offsetY;
}

// Sixteen levels at most; a push beyond that is ignored. The new top equals the old one, so
// nothing has changed for the vertex path.
void RSP::pushViewport() {
    if (viewportStackSize > 15) return;
    viewportStack[viewportStackSize] = viewportStack[viewportStackSize - 1];
    viewportOriginStack[viewportStackSize] = viewportOriginStack[viewportStackSize - 1];
    viewportStackSize++;
}

// The last level is never removed, because the setters index the top as size - 1.
void RSP::popViewport() {
    if (viewportStackSize <= 1) return;
    viewportStackSize--;
    viewportChanged = 1;
}

// workOutViewportClip puts each clip edge at translate - ratio * scale, with entries 0 and 1
// giving one x and y, and 2 and 3 the opposite pair.
void RSP::setClipRatio(uint8_t index, int16_t value) {
    if (index > 3) return;
    clipRatios[index] = value;
    viewportChanged = 1;
}

// Opposite signs place the edges on both sides of the centre: with translate 160, scale 160 and
// ratio 2, x runs from -160 to 480.
void RSP::setPerspectiveClipRatio(int32_t ratio) {
    const int16_t r = static_cast<int16_t>(ratio);
    clipRatios[0] = clipRatios[1] = r;
    clipRatios[2] = clipRatios[3] = static_cast<int16_t>(-r);
    viewportChanged = 1;
}

// ---------------------------------------------------------------- geometry and other modes

void RSP::setGeometryMode(uint32_t bits) {
    geometryModeStack[geometryModeStackSize - 1] |= bits;
    // The raised attribute makes the next drawIndexedTriangle flush the pending triangles before
    // the new mode is applied to the draw call.
    state->setDrawAttribute(DrawAttributeGeometryMode);
}

void RSP::clearGeometryMode(uint32_t bits) {
    geometryModeStack[geometryModeStackSize - 1] &= ~bits;
    state->setDrawAttribute(DrawAttributeGeometryMode);
}

// The mask is applied before the OR, so a bit in `bits` ends up set even if keepMask drops it: top
// 5, keepMask 4 and bits 2 give 6.
void RSP::modifyGeometryMode(uint32_t keepMask, uint32_t bits) {
    uint32_t& top = geometryModeStack[geometryModeStackSize - 1];
    top = (top & keepMask) | bits;
    state->setDrawAttribute(DrawAttributeGeometryMode);
}

void RSP::pushGeometryMode() {
    if (geometryModeStackSize > 15) return;
    geometryModeStack[geometryModeStackSize] = geometryModeStack[geometryModeStackSize - 1];
    geometryModeStackSize++;
}

void RSP::popGeometryMode() {
    if (geometryModeStackSize < 2) return;
    geometryModeStackSize--;
    // The level uncovered may hold a different mode, so a pop raises the attribute although a push
    // does not.
    state->setDrawAttribute(DrawAttributeGeometryMode);
}

void RSP::setOtherMode(uint32_t high, uint32_t low) {
    // OtherMode takes the low word first, the reverse of this method's parameters.
    otherModeStack[otherModeStackSize - 1] = OtherMode{low, high};
    state->rdp->setOtherMode(high, low);
}

// `data` must already sit at its place in the word, since replaceField neither shifts nor masks
// it: low 0xFF, length 4, shift 4 and data 0x20 give 0x2F.
void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) {
    OtherMode& top = otherModeStack[otherModeStackSize - 1];
    top.low = replaceField(top.low, length, shift, data);
    state->rdp->setOtherMode(top.high, top.low);
}

void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) {
    OtherMode& top = otherModeStack[otherModeStackSize - 1];
    top.high = replaceField(top.high, length, shift, data);
    // The RDP takes both words together, so the unchanged low word is sent along.
    state->rdp->setOtherMode(top.high, top.low);
}

void RSP::pushOtherMode() {
    if (otherModeStackSize > 15) return;
    otherModeStack[otherModeStackSize] = otherModeStack[otherModeStackSize - 1];
    otherModeStackSize++;
}

void RSP::popOtherMode() {
    if (otherModeStackSize <= 1) return;
    otherModeStackSize--;
    const OtherMode& top = otherModeStack[otherModeStackSize - 1];
    // The RDP was last given the mode just dropped, so the restored one has to be sent again.
    state->rdp->setOtherMode(top.high, top.low);
}

// ---------------------------------------------------------------- images and object mode

void RSP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    // The segmented address is resolved here; the RDP is handed the result, not the command's raw
    // value.
    state->rdp->setColorImage(fmt, siz, width, fromSegmented(address));
}

void RSP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setTextureImage(fmt, siz, width, fromSegmented(address));
}

void RSP::setDepthImage(uint32_t address) { state->rdp->setDepthImage(fromSegmented(address)); }

void RSP::setObjRenderMode(uint32_t mode) {
    objRenderMode = mode;
    state->setDrawAttribute(DrawAttributeExtendedDrawValue);
}

// The flush must come before the assignment so that pending triangles are drawn with the old
// value. Returning early on an equal value avoids splitting the draw call for nothing.
void RSP::setNoNearClipping(uint8_t value) {
    if (value == noNearClipping) return;
    state->flush();
    noNearClipping = value;
}

// ---------------------------------------------------------------- depth and w branches

bool RSP::forcedBranch() const {
    // The branch can be forced by the state's own flag or by the enhancement configuration, which
    // may be absent.
    const EnhancementConfiguration* enhancements = state->ext.enhancementConfig;
    return forceBranch || (enhancements != nullptr && enhancements->f3dex.forceBranch);
}

// When the branch is not taken the cursor is left untouched, and the walk carries on from where it
// was.
void RSP::branchIf(bool taken, uint32_t target, DisplayListCursor* cursor) {
    if (taken) *cursor = state->jumpCursor(fromSegmentedMasked(target));
}

// Branches when the vertex is nearer than the given depth. A slot past the buffer never branches,
// even when forced; a slot without a recorded vertex branches only when forced.
void RSP::branchZ(uint32_t target, uint16_t slot, uint32_t depth, DisplayListCursor* cursor) {
    if (slot >= vertexSlots) return;
    bool taken = forcedBranch();
    const int64_t n = recordedVertex(slot);
    if (!taken && n >= 0) {
        // The depth has 16 fraction bits and the screen z is scaled by 1024: 0x02000000 is 512, so
        // the branch is taken for z below 0.5. Equal values do not branch.
        taken = static_cast<float>(depth) / 65536.0f > state->currentWorkload()->screenPositions[n].z * 1024.0f;
    }
    branchIf(taken, target, cursor);
}

void RSP::branchW(uint32_t target, uint16_t slot, uint32_t w, DisplayListCursor* cursor) {
    if (slot >= vertexSlots) return;
    bool taken = forcedBranch();
    const int64_t n = recordedVertex(slot);
    // Here the limit is a whole number compared with the transformed w: 500 branches for a w below
    // 500.
    if (!taken && n >= 0) taken = static_cast<float>(w) > state->currentWorkload()->transformedPositions[n].w;
    branchIf(taken, target, cursor);
}

// ---------------------------------------------------------------- matrix groups

namespace {

// Leaves the group's id alone, so an edit keeps the identity it was recorded with. It does replace
// `editable`, which decides whether later edits can reach the group.
void applySettings(MatrixGroup& g, uint8_t mode, const MatrixGroupSettings& s) {
    g.mode = mode;
    g.position = s.position;
    g.rotation = s.rotation;
    g.scale = s.scale;
    g.skew = s.skew;
    g.perspective = s.perspective;
    g.vertices = s.vertices;
    g.texcoords = s.texcoords;
    g.tile = s.tile;
    g.lookAt = s.lookAt;
    g.order = s.order;
    g.aspect = s.aspect;
    g.editable = s.editable;
}

}  // namespace

// Works in two ways. Unless the two edit flags combine to exactly 1, `id` names a group written to
// the top of the chosen stack; otherwise `id` is a segmented address, and groups already recorded
// in the workload are changed in place.
void RSP::matrixGroup(uint32_t id, bool push, bool projection, uint8_t mode, const MatrixGroupSettings& settings,
                      uint8_t editByAddressA, uint8_t editByAddressB) {
    if ((editByAddressA & editByAddressB) != 1) {
        MatrixGroup* stack = projection ? projGroups : modelViewGroups;
        int32_t& size = projection ? projGroupStackSize : modelViewGroupStackSize;
        // Without a push the top is replaced. At 256 levels a push does not grow the stack and
        // overwrites the top as well.
        if (push && size < 256) size++;
        MatrixGroup& top = stack[size - 1];
        top.id = id;
        applySettings(top, mode, settings);
        (projection ? projGroupChanged : modelViewGroupChanged) = 1;
        return;
    }

    // Edit the groups already recorded for the transforms loaded from that address.
    Workload* d = state->currentWorkload();
    if (d == nullptr) return;
    // One address may have been loaded for several transforms, so every match is visited.
    const auto range = d->transformsByAddress.equal_range(fromSegmentedMasked(id));
    for (auto it = range.first; it != range.second; ++it) {
        const uint32_t index = it->second;
        uint32_t g;
        if (projection && index < d->viewProjGroupIndices.size()) {
            g = d->viewProjGroupIndices[index];
        } else if (index < d->worldGroupIndices.size()) {
            g = d->worldGroupIndices[index];
        } else {
            continue;
        }
        // Both the group index and the group's own consent are checked; a group not marked
        // editable keeps its settings.
        if (g >= d->matrixGroups.size() || d->matrixGroups[g].editable != 1) continue;
        applySettings(d->matrixGroups[g], mode, settings);
    }
}

// Stops at the last level however large the count: from size 3, a count of 5 pops twice and leaves
// 1. The flag is raised only if something was popped.
void RSP::popMatrixGroup(uint8_t count, bool projection) {
    int32_t& size = projection ? projGroupStackSize : modelViewGroupStackSize;
    for (uint32_t i = 0; i < count && size >= 2; i++) {
        size--;
        (projection ? projGroupChanged : modelViewGroupChanged) = 1;
    }
}

}  // namespace Prism
