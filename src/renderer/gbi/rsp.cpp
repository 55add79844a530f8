// Construction and resets of the geometry state, segment translation and the matrix stacks.
#include "gbi/rsp.h"

#include <cmath>
#include <cstring>

#include "common/fixed_rect.h"
#include "framebuffers/view_projection.h"
#include "gbi/gbi_manager.h"
#include "gbi/renderer_state.h"

namespace Prism {

RSP::RSP(RendererState* owner) : state(owner) {
    // Every member starts zeroed or at its declared value; the matrix-group stacks hold the
    // default record throughout.
    reset();
}

// Most stacks are emptied by setting their size to 1 and rewriting level 0. Old values stay in the
// upper levels of the projection stacks, which is harmless because pushProjectionMatrix copies a
// whole level before it becomes the top. The constants taken by setGBI are left as they are.
void RSP::reset() {
    modelViewStackSize = 1;
    projectionStackSize = 1;
    viewportStackSize = 1;
    geometryModeStackSize = 1;
    otherModeStackSize = 1;
    vertexUsed.reset();
    for (Float4x4& m : modelViewStack) m = Float4x4();
    std::memset(modelViewSegmentedAddress, 0, sizeof(modelViewSegmentedAddress));
    std::memset(modelViewPhysicalAddress, 0, sizeof(modelViewPhysicalAddress));
    viewStack[0] = projStack[0] = viewProjStack[0] = invViewProjStack[0] = Float4x4();
    projSegmentedAddress[0] = projPhysicalAddress[0] = 0;
    std::memset(vertices, 0, sizeof(vertices));
    std::memset(vertexIndices, 0, sizeof(vertexIndices));
    std::memset(lights, 0, sizeof(lights));
    std::memset(segments, 0, sizeof(segments));
    viewportStack[0] = RSPViewport();
    modelViewProj = Float4x4();
    modelViewProjChanged = 0;
    modelViewProjInserted = 0;
    clipRatios[0] = 1;
    clipRatios[1] = 1;
    clipRatios[2] = -1;
    clipRatios[3] = -1;
    textureTile = textureLevels = textureOn = 0;
    textureScaleS = textureScaleT = 0;
    viewProjIndex = worldIndex = fogIndex = lightIndex = lookAtIndex = 0;
    lightCount = 0;
    projectionIndex = -1;
    projectionChanged = invViewProjValid = viewportChanged = lightsChanged = 0;
    fog = RSPFog();
    numLights = 0;
    fogBase = lightsBase = lightsCount = lookAtBase = vertexColorBase = 0;
    lookAt[0] = lookAt[1] = float3();
    otherModeStack[0] = OtherMode{0, 0x00080CFFu};
    geometryModeStack[0] = 0x00800000u;
    fogChanged = 1;
    lookAtChanged = 1;
    resetExtended();
}

void RSP::resetExtended() {
    vertexTestState = 0;
    vertexTestIndex = 0;
    viewportOrigin = 2048;
    viewportOffsetX = viewportOffsetY = 0;
    viewportOriginStack[0] = 2048;
    modelViewGroups[0] = MatrixGroup();
    projGroups[0] = MatrixGroup();
    modelViewGroupStackSize = projGroupStackSize = 1;
    modelViewGroupChanged = projGroupChanged = 0;
    modelViewGroupIndex = projGroupIndex = 0;
    // With both halves at the identity, their product and all three inverses are the identity too,
    // so nothing has to be multiplied or inverted here.
    const Float4x4& identity = identityMatrix();
    viewSplitMatrix = projSplitMatrix = splitMatrix = identity;
    invViewSplitMatrix = invProjSplitMatrix = invSplitMatrix = identity;
    for (int i = 0; i < 3; i++) splitDirections[i] = identity.r[i];
    vertexArrays[0] = vertexArrays[1] = VertexArray();
    forceBranch = 0;
}

// Must run before matrix commands are handled: applyMatrix tests its parameters against these
// bits, and while they are still zero each matrix would be multiplied onto the modelview without a
// push.
void RSP::setGBI(const GBI* gbi) {
    // Keeps bits 8 to 15 of the flags word as one byte, so a word of 0x0100 gives 1.
    noNearClipping = static_cast<uint8_t>((gbi->flags.word() >> 8) & 0xFFu);
    cullBothMask = gbi->constant(GBIConstant::cullBoth);
    cullFrontValue = gbi->constant(GBIConstant::cullFront);
    matrixProjectionBit = gbi->constant(GBIConstant::mtxProjection);
    matrixLoadBit = gbi->constant(GBIConstant::mtxLoad);
    matrixPushBit = gbi->constant(GBIConstant::mtxPush);
    smoothShadingMask = gbi->constant(GBIConstant::shadingSmooth);
}

void RSP::setSegment(uint32_t index, uint32_t base) {
    if (index > 15) return;
    segments[index] = base;
}

const uint8_t* RSP::memory(uint32_t address, uint32_t size) const { return state->rdramBytes(address, size); }

// The cap is seven, not eight, because the ambient light takes the slot after the last directional
// one. A count of 3 gives 3, 9 gives 7, and zero or a negative count gives 0.
uint32_t RSP::directionalLightCount() const {
    if (numLights <= 0) return 0;
    return numLights < static_cast<int32_t>(lightSlots) - 1 ? static_cast<uint32_t>(numLights) : lightSlots - 1;
}

// ---------------------------------------------------------------- matrices

bool RSP::readFixedMatrix(uint32_t address, Float4x4& out) const {
    // memory()'s read, inline: position-independent code calls that member rather than
    // inlining it, and a walk reads thousands of matrices a frame.
    const uint8_t* source = state->rdramBytes(address, 64);
    // A refused read leaves `out` untouched. forceMatrix and the split-matrix loads depend on
    // this, since they pass live members as the destination.
    if (source == nullptr) return false;
    float m[4][4];
    convertFixedMatrix(source, m);
    std::memcpy(&out, m, sizeof(m));
    return true;
}

bool RSP::readFloatMatrix(uint32_t address, Float4x4& out) const {
    const uint8_t* source = memory(address, 64);
    if (source == nullptr) return false;
    // Console words are host words in the memory image: the floats copy as they are.
    float e[16];
    // Copying the bytes avoids reading them through a float pointer, which the alignment and
    // aliasing rules do not allow in general.
    std::memcpy(e, source, sizeof(e));
    out = Float4x4::fromElements(e);
    return true;
}

// A failed read drops the whole command, including its push, so no stack level, recorded address
// or change flag moves.
void RSP::loadMatrix(uint32_t address, uint8_t parameters) {
    Float4x4 m;
    if (readFixedMatrix(fromSegmentedMasked(address), m)) applyMatrix(m, address, parameters);
}

void RSP::loadMatrixFloat(uint32_t address, uint8_t parameters) {
    Float4x4 m;
    if (readFloatMatrix(fromSegmentedMasked(address), m)) applyMatrix(m, address, parameters);
}

// Vectors are rows, so a new matrix is multiplied on the left and acts before what the stack
// already holds. `address` stays segmented because both it and its physical form are recorded
// beside the matrix.
void RSP::applyMatrix(const Float4x4& m, uint32_t address, uint8_t parameters) {
    const uint32_t physical = fromSegmentedMasked(address);
    const bool load = (parameters & matrixLoadBit) != 0;
    if (parameters & matrixProjectionBit) {
        const int32_t level = projectionStackSize - 1;
        if (load) {
            viewProjStack[level] = m;
            if (canDecompose(m)) {
                decomposeViewProjection(m, viewStack[level], projStack[level]);
            } else {
                // With no usable decomposition the projection estimate takes the whole matrix and
                // the view becomes the identity, so view times projection still gives m.
                projStack[level] = m;
                viewStack[level] = identityMatrix();
            }
        } else {
            viewProjStack[level] = m * viewProjStack[level];
            // A camera move multiplied onto the projection goes to the view estimate; a lens
            // (or the identity) to the projection estimate.
            if (isAffine(m) && !isIdentity(m)) {
                viewStack[level] = m * viewStack[level];
            } else {
                projStack[level] = m * projStack[level];
            }
        }
        projSegmentedAddress[level] = address;
        projPhysicalAddress[level] = physical;
        projectionChanged = 1;
        // The stored inverse belongs to the previous matrix. It is only marked stale here, not
        // recomputed on each load.
        invViewProjValid = 0;
    } else {
        // The stack has 32 levels. With 32 in use the push is skipped and the matrix is applied to
        // the top level in place, rather than writing past the array.
        if ((parameters & matrixPushBit) && modelViewStackSize <= 31) {
            modelViewStackSize++;
            // The copy lets a push without load multiply onto the parent's matrix. The addresses
            // need no copy, as they are overwritten below.
            modelViewStack[modelViewStackSize - 1] = modelViewStack[modelViewStackSize - 2];
        }
        const int32_t level = modelViewStackSize - 1;
        modelViewStack[level] = load ? m : m * modelViewStack[level];
        modelViewSegmentedAddress[level] = address;
        modelViewPhysicalAddress[level] = physical;
    }
    modelViewProjChanged = 1;
}

// The bottom level is never removed: with three levels, a count of 5 pops two and stops. The
// combined matrix is marked stale only if something was popped.
void RSP::popMatrix(uint32_t count) {
    for (uint32_t i = 0; i < count && modelViewStackSize > 1; i++) {
        modelViewStackSize--;
        modelViewProjChanged = 1;
    }
}

void RSP::pushProjectionMatrix() {
    if (projectionStackSize > 15) return;
    const int32_t from = projectionStackSize - 1;
    viewStack[from + 1] = viewStack[from];
    projStack[from + 1] = projStack[from];
    viewProjStack[from + 1] = viewProjStack[from];
    // invViewProjValid is a single flag for the top level and a push does not clear it, so the
    // inverse has to move up with its matrix.
    invViewProjStack[from + 1] = invViewProjStack[from];
    projSegmentedAddress[from + 1] = projSegmentedAddress[from];
    projPhysicalAddress[from + 1] = projPhysicalAddress[from];
    projectionStackSize++;
}

void RSP::popProjectionMatrix() {
    if (projectionStackSize <= 1) return;
    projectionStackSize--;
    modelViewProjChanged = 1;
    projectionChanged = 1;
    // The flag is not kept per level, so nothing tells whether the uncovered level's inverse is
    // current; it is treated as stale.
    invViewProjValid = 0;
}

void RSP::modifyMatrix(uint16_t offset, uint32_t value) {
    // Adding 128 with 16-bit wrap lines up three 64-byte matrices: offsets 0xFF80 to 0xFFBF reach
    // the modelview, 0xFFC0 to 0xFFFF the projection and 0 to 0x3F the combined matrix. Anything
    // else lands above 191 and is ignored.
    uint32_t d = (static_cast<uint32_t>(offset) + 128u) & 0xFFFFu;
    if (d > 191) return;
    Float4x4* target;
    if (d >= 128) {
        target = &modelViewProj;
        d -= 128;
        modelViewProjInserted = 1;
    } else if (d >= 64) {
        target = &viewProjStack[projectionStackSize - 1];
        d -= 64;
        projectionChanged = 1;
        invViewProjValid = 0;
    } else {
        target = &modelViewStack[modelViewStackSize - 1];
    }
    // The first 32 bytes hold the integer halves of the elements and the last 32 the fractions,
    // two bytes each and eight to a row. Offset 0x24 leaves d at 36 and e at 4: the fractions of
    // row 0, columns 2 and 3.
    const uint32_t e = d < 32 ? d : d - 32;
    const uint32_t row = e >> 3;
    const uint32_t column = (e >> 1) & 3u;
    float m[4][4];
    std::memcpy(m, target, sizeof(m));
    // Two halfwords: elements (row, column) and (row, column + 1); column 3 + 1 runs into
    // the next row as the console's flat layout does.
    auto set = d < 32 ? setMatrixInteger : setMatrixFraction;
    set(m, row, column, static_cast<uint16_t>(value >> 16));
    // From row 0, column 3, next is 4, which is row 1, column 0. From the last element it is 16,
    // outside the matrix, and the low halfword is dropped.
    const uint32_t next = row * 4 + column + 1;
    if (next < 16) set(m, next >> 2, next & 3u, static_cast<uint16_t>(value & 0xFFFFu));
    std::memcpy(target, m, sizeof(m));
}

void RSP::forceMatrix(uint32_t address) {
    if (!readFixedMatrix(fromSegmentedMasked(address), modelViewProj)) return;
    // Cancels any pending recomputation, which would replace the forced matrix with the stacks'
    // product. A later matrix load or pop raises the flag again.
    modelViewProjChanged = 0;
    modelViewProjInserted = 1;
}

// Also discards values written straight into the combined matrix by modifyMatrix or forceMatrix,
// hence the cleared inserted flag.
void RSP::computeModelViewProj() {
    modelViewProj = modelViewStack[modelViewStackSize - 1] * viewProjStack[projectionStackSize - 1];
    modelViewProjChanged = 0;
    modelViewProjInserted = 0;
}

namespace {

// A singular split matrix has no inverse; the identity keeps the recorded transforms as the
// game gave them.
Float4x4 inverseOrIdentity(const Float4x4& m) {
    Float4x4 out;
    return invertMatrix(m, out) ? out : identityMatrix();
}

}  // namespace

// Call after either half changes. The product feeds the directions as well as the positions, so
// lights and look-at vectors are marked changed along with the matrices.
void RSP::updateSplitMatrix() {
    splitMatrix = viewSplitMatrix * projSplitMatrix;
    for (int i = 0; i < 3; i++) splitDirections[i] = splitMatrix.r[i];
    invSplitMatrix = inverseOrIdentity(splitMatrix);
    projectionChanged = 1;
    modelViewProjChanged = 1;
    lightsChanged = 1;
    lookAtChanged = 1;
}

void RSP::loadViewSplitMatrix(uint32_t address) {
    // When the read fails, the previous split matrix, its inverse and the change flags all stay as
    // they were.
    if (!readFloatMatrix(fromSegmentedMasked(address), viewSplitMatrix)) return;
    invViewSplitMatrix = inverseOrIdentity(viewSplitMatrix);
    updateSplitMatrix();
}

void RSP::loadProjSplitMatrix(uint32_t address) {
    if (!readFloatMatrix(fromSegmentedMasked(address), projSplitMatrix)) return;
    invProjSplitMatrix = inverseOrIdentity(projSplitMatrix);
    updateSplitMatrix();
}

}  // namespace Prism
