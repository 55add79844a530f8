#pragma once
// The records of the emulated console state that the workload keeps copies of: the geometry
// state's matrix groups, viewports and fog, the geometry-mode bits, and texture-memory loads.
#include <cstdint>

#include "common/vector_types.h"
#include "texture_packs/rdp_records.h"

namespace Prism {

// Bits of the geometry mode (the RSP's geometry-mode stack and DrawCall::geometryMode): the
// handlers store every microcode family's geometry mode in this one layout.
enum GeometryModeBit : uint32_t {
    GeometryFog = 0x00010000u,
    GeometryLighting = 0x00020000u,
    GeometryTextureGen = 0x00040000u,
    GeometryTextureGenLinear = 0x00080000u,
    GeometryPointLighting = 0x00400000u,
};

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

// A viewport in screen pixels (also the workload's per-projection record).
struct RSPViewport {
    float3 scale;
    float3 translate;
};
static_assert(sizeof(RSPViewport) == 24);

struct RSPFog {
    float mul = 0.0f;
    float offset = 0.0f;
};
static_assert(sizeof(RSPFog) == 8);

// A colour or texture image (Set Color Image, Set Texture Image): address, fmt (0 RGBA,
// 1 YUV, 2 CI, 3 IA, 4 I), siz (0 4-bit to 3 32-bit), width in pixels.
using ImageDescriptor = ::TextureImageDescriptor;
static_assert(sizeof(ImageDescriptor) == 8);

// One of the eight tile descriptors.
using TileDescriptor = ::TileDescriptor;
static_assert(sizeof(TileDescriptor) == 22);

// One texture-memory load, as the workload lists it.
struct LoadOperation {
    int32_t type = 0;  // 0 Load Tile, 1 Load Block, 2 Load TLUT
    TileDescriptor tile;
    ImageDescriptor texture;
    uint8_t tileIndex = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};
static_assert(sizeof(LoadOperation) == 48);

}  // namespace Prism
