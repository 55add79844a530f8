// The records the raster shaders read, written once for C++ (namespace Prism::interop, filled
// by the frame renderer) and HLSL (declared from this very text). Sizes and offsets are
// asserted at the end for C++ and checked in the compiled SPIR-V by the tests.
//
// Where each record is bound (set 0 is FramebufferRendererDescriptorSet, set 3
// FramebufferDescriptorSet):
//   RasterParams          push constants, 32 bytes, vertex and pixel stages
//   FrameParams           set 0 b1, constant buffer `FrParams`
//   RDPParams             set 0 b2, structured `instanceRDPParams`, one per draw call
//   RDPTile               set 0 b3, structured `RDPTiles`, one per sampled tile
//   GPUTile               set 0 b4, structured `GPUTiles`, parallel to RDPTiles
//   RenderIndices         set 0 b5, structured `instanceRenderIndices`, one per recorded draw
//   RenderParams          set 0 b6, structured `DynamicRenderParams`, one per draw call
//   FramebufferParams     set 3 b0, constant buffer `FbParams`
#ifndef PRISM_RASTER_INTERFACES_H
#define PRISM_RASTER_INTERFACES_H

#include "shader_interfaces.h"

// Two-component vectors inside structured elements are written packed_float2 / packed_uint2
// where the element would otherwise be aligned to 8 bytes and its stride rounded up.
#ifdef __cplusplus
namespace Prism::interop {
struct packed_uint2 { uint x, y; };
using packed_float2 = Prism::float2;
#else
struct packed_float2 { float x; float y; };
struct packed_uint2 { uint x; uint y; };
float2 unpack(packed_float2 v) { return float2(v.x, v.y); }
uint2 unpack(packed_uint2 v) { return uint2(v.x, v.y); }
#endif

// The five words a raster shader is specialised on, in the order the shaders read them.
struct RenderParams {
    uint ccL;
    uint ccH;
    uint omL;
    uint omH;
    uint flags;
};

// Per-draw colours and constants. Colours are 0..1 floats of the console's 8-bit values.
// primLOD.x is the primitive LOD fraction, primDepth (z, dz) the primitive depth (0..1).
// keyCenter and keyScale are the chroma key's centre and scale (0..1 and 0..255 / 16 per
// channel); convertK holds K0..K5 of the YUV conversion as signed 9-bit values.
struct RDPParams {
    float4 primColor;
    float2 primLOD;
    float2 primDepth;
    float4 envColor;
    float4 fogColor;
    float4 blendColor;
    packed_float3 keyCenter;
    packed_float3 keyScale;
    int convertK[6];
};

// One sampled RDP tile. masks/maskt hold the mask width (1 << mask, 0 without a mask);
// shifts/shiftt the coordinate scale of the shift; uls..lrt the 10.2 values as floats
// (quarter texels); cms/cmt bit 0 mirror, bit 1 clamp; nativeSampler 0 = addressing
// emulated, else 1 + 3 x modeS + modeT (0 wrap, 1 mirror, 2 clamp).
struct RDPTile {
    uint fmt;
    uint siz;
    uint stride;
    uint address;
    uint palette;
    uint masks;
    uint maskt;
    float shifts;
    float shiftt;
    float uls;
    float ult;
    float lrs;
    float lrt;
    uint cms;
    uint cmt;
    uint nativeSampler;
};

// Where a tile's texels live. textureIndex selects the descriptor of the texture sets:
// set 1 reads it as a decoded 2-D image, set 2 as the raw 4 KiB of TMEM (one byte a texel).
// flags: see GPUTileFlag below. tcScale: texels of the decoded image per console texel;
// ulScale: the same for the tile's upper-left offset; texelShift/texelMask: integer texel
// coordinates of framebuffer tiles are shifted right, then masked.
struct GPUTile {
    packed_float2 ulScale;
    packed_float2 tcScale;
    packed_uint2 texelShift;
    packed_uint2 texelMask;
    uint textureIndex;
    packed_float3 textureDimensions;
    uint flags;
};

// One per recorded draw: the draw call's index, its first face index, its tiles and the
// inspector's highlight colour (RGBA8, red in the high byte; 0 when none).
struct RenderIndices {
    uint instanceIndex;
    uint faceIndicesStart;
    uint rdpTileIndex;
    uint rdpTileCount;
    uint highlightColor;
};

struct FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
};

// resolution: the target in console pixels; resolutionScale: target pixels per console pixel.
struct FramebufferParams {
    float2 resolution;
    float2 resolutionScale;
    float horizontalMisalignment;
};

// Push constants of every raster draw: the draw's index into instanceRenderIndices and the
// transform applied to clip-space x and y.
struct RasterParams {
    uint renderIndex;
    uint padding0;
    uint padding1;
    uint padding2;
    float2 screenScale;
    float2 screenOffset;
};

#ifdef __cplusplus
}  // namespace Prism::interop
#endif

// GPUTile.flags
#define GPU_TILE_FLAG_FRAMEBUFFER_DIRECT 0x1u  // framebuffer tile read as it was drawn (no reinterpretation)
#define GPU_TILE_FLAG_DECODED 0x2u             // the descriptor holds a decoded image; clear: raw TMEM
#define GPU_TILE_FLAG_FRAMEBUFFER 0x4u         // the texels come from a framebuffer copy
#define GPU_TILE_FLAG_EXCEEDS_TMEM 0x8u        // the tile addresses more than TMEM holds
#define GPU_TILE_FLAG_MIPMAPS 0x10u            // the decoded image carries its own mip maps
#define GPU_TILE_FLAG_HALF_SHIFT 0x20u         // replacement made for half the tile's shift

// RenderParams.flags (the draw flags)
#define DRAW_FLAG_RECTANGLE (1u << 0)
#define DRAW_FLAG_NO_NEAR_CLIPPING (1u << 1)
#define DRAW_FLAG_CULLING (1u << 2)
#define DRAW_FLAG_SMOOTH_SHADING (1u << 3)
#define DRAW_FLAG_LINEAR_FILTERING (1u << 4)
#define DRAW_FLAG_BLENDER_FAST_PATH_A (1u << 5)
#define DRAW_FLAG_BLENDER_FAST_PATH_B (1u << 6)
#define DRAW_FLAG_DYNAMIC_TILES (1u << 7)
#define DRAW_FLAG_EXCEEDS_TMEM (1u << 8)
#define DRAW_FLAG_READS_TEXEL0 (1u << 17)
#define DRAW_FLAG_READS_TEXEL1 (1u << 18)
#define DRAW_FLAG_UPSCALE (1u << 27)
#define DRAW_FLAG_TEXTURE_LOD (1u << 28)
#define DRAW_FLAG_USES_HDR (1u << 29)

#ifdef __cplusplus
namespace Prism::interop::raster_layout_checks {
#define PRISM_AT(T, field, at) static_assert(offsetof(T, field) == (at), #T "." #field " is not at " #at)
static_assert(sizeof(RenderParams) == 20);
PRISM_AT(RenderParams, flags, 16);
static_assert(sizeof(RDPParams) == 128);
PRISM_AT(RDPParams, primLOD, 16);
PRISM_AT(RDPParams, primDepth, 24);
PRISM_AT(RDPParams, envColor, 32);
PRISM_AT(RDPParams, fogColor, 48);
PRISM_AT(RDPParams, blendColor, 64);
PRISM_AT(RDPParams, keyCenter, 80);
PRISM_AT(RDPParams, keyScale, 92);
PRISM_AT(RDPParams, convertK, 104);
static_assert(sizeof(RDPTile) == 64);
PRISM_AT(RDPTile, shifts, 28);
PRISM_AT(RDPTile, uls, 36);
PRISM_AT(RDPTile, lrt, 48);
PRISM_AT(RDPTile, cms, 52);
PRISM_AT(RDPTile, nativeSampler, 60);
static_assert(sizeof(GPUTile) == 52);
PRISM_AT(GPUTile, tcScale, 8);
PRISM_AT(GPUTile, texelShift, 16);
PRISM_AT(GPUTile, texelMask, 24);
PRISM_AT(GPUTile, textureIndex, 32);
PRISM_AT(GPUTile, textureDimensions, 36);
PRISM_AT(GPUTile, flags, 48);
static_assert(sizeof(RenderIndices) == 20);
PRISM_AT(RenderIndices, highlightColor, 16);
static_assert(sizeof(FrameParams) == 12);
PRISM_AT(FrameParams, ditherNoiseStrength, 8);
static_assert(sizeof(FramebufferParams) == 20);
PRISM_AT(FramebufferParams, horizontalMisalignment, 16);
static_assert(sizeof(RasterParams) == 32);
PRISM_AT(RasterParams, screenScale, 16);
PRISM_AT(RasterParams, screenOffset, 24);
#undef PRISM_AT
}  // namespace Prism::interop::raster_layout_checks
#endif

#endif  // PRISM_RASTER_INTERFACES_H
