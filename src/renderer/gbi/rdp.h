#pragma once
// The emulated state of the rasteriser. This holds what the raw-list walk needs so far (the
// raw command set, the command lengths and the carry-over of a command split between two
// lists) and the image and tile records the workload keeps copies of. The registers, stacks
// and texture memory build on it.
#include <cstdint>

namespace Prism {

struct GBI;
struct RendererState;

// A colour or texture image (Set Color Image, Set Texture Image).
struct ImageDescriptor {
    uint32_t address = 0;
    uint8_t fmt = 0;   // 0 RGBA, 1 YUV, 2 CI, 3 IA, 4 I
    uint8_t siz = 0;   // 0 4-bit, 1 8-bit, 2 16-bit, 3 32-bit
    uint16_t width = 0;
};
static_assert(sizeof(ImageDescriptor) == 8);

// One of the eight tile descriptors.
struct TileDescriptor {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t line = 0;  // 64-bit TMEM words per row
    uint16_t tmem = 0;  // TMEM address in 64-bit words
    uint8_t palette = 0;
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    uint16_t uls = 0;  // 10.2
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};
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
