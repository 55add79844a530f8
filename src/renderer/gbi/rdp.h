#pragma once
// The emulated state of the rasteriser. This holds what the raw-list walk needs so far (the
// raw command set, the command lengths and the carry-over of a command split between two
// lists) and the image and tile records the workload keeps copies of. The registers, stacks
// and texture memory build on it.
#include <cstdint>

#include "texture_packs/rdp_records.h"

namespace Prism {

struct GBI;
struct RendererState;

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

struct RDP {
    explicit RDP(RendererState* state);

    void reset();
    // Takes the raw-RDP command set of the renderer's interpreter.
    void setCommandTable();

    GBI* rdpGBI = nullptr;
    // Length of each raw command in 8-byte units, by opcode; the walk uses the low 6 bits.
    uint8_t commandWords[256] = {};
    RendererState* state;
    // A raw command cut off at the end of one list: bytes held and bytes still missing.
    uint32_t partialBytes = 0;
    uint32_t partialMissing = 0;
    alignas(8) uint8_t partialCommand[256] = {};
};

}  // namespace Prism
