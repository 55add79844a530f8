#pragma once
// The emulated geometry state of the signal processor as display-list commands see it. This
// holds what the walk, the microcode selection and the draw-call flush use so far: the
// segment table, the values taken from the command set, the lights and the geometry-mode
// stack. The matrix and vertex paths build on it.
#include <cstdint>

namespace Prism {

struct GBI;
struct RendererState;

// One interpolation record of a matrix-group stack (also an element of the workload's list).
struct MatrixGroup {
    uint32_t id = 0xFFFFFFFFu;
    uint8_t mode = 1;
    uint8_t position = 2;
    uint8_t rotation = 2;
    uint8_t scale = 2;
    uint8_t skew = 2;
    uint8_t perspective = 2;
    uint8_t vertices = 0;
    uint8_t texcoords = 0;
    uint8_t tile = 2;
    uint8_t lookAt = 2;
    uint8_t order = 1;
    uint8_t aspect = 0;
    uint8_t editable = 0;
};
static_assert(sizeof(MatrixGroup) == 20);

struct RSP {
    explicit RSP(RendererState* state);

    // Per-task reset of the values this record holds.
    void reset();
    // Takes the near-clipping flag and the six constants of a command set.
    void setGBI(const GBI* gbi);

    // Segmented address to physical, 8-byte aligned in the 16 MB window (or, with extended
    // addressing and bit 31 set, the full 31-bit address).
    uint32_t fromSegmentedMasked(uint32_t address) const;
    // Segmented address to physical, unmasked.
    uint32_t fromSegmented(uint32_t address) const;
    // Indices above 15 cannot come from a command field and are refused.
    void setSegment(uint32_t index, uint32_t base);

    RendererState* state;
    uint32_t segments[16] = {};
    // Lights in their 16-byte console layout, 32-bit words in host order.
    uint8_t lights[8][16] = {};
    int32_t numLights = 0;
    uint32_t geometryModeStack[16] = {};
    int32_t geometryModeStackSize = 1;

    uint8_t noNearClipping = 0;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontValue = 0;
    uint32_t matrixProjectionBit = 0;
    uint32_t matrixLoadBit = 0;
    uint32_t matrixPushBit = 0;
    uint32_t smoothShadingMask = 0;
};

}  // namespace Prism
