#pragma once
// A CPU model of the raster program (src/renderer/shaders/raster.hlsl): the console's texture
// unit, combiner, blender and coverage, one pixel at a time, written from the console's
// documented behaviour (texture rectangles step in fixed point, the blender weighs by the top
// five bits of alpha and truncates, a pixel's stored coverage is three bits). Tests draw with
// the GPU shaders and compare every pixel with this model.
#include <array>
#include <cstdint>
#include <vector>

#include "shaders/raster_interfaces.h"

namespace rastermodel {

using Prism::interop::FrameParams;
using Prism::interop::FramebufferParams;
using Prism::interop::GPUTile;
using Prism::interop::RDPParams;
using Prism::interop::RDPTile;
using Prism::interop::RenderIndices;
using Prism::interop::RenderParams;

struct Color {
    float r = 0, g = 0, b = 0, a = 0;
};

// A decoded texture as the texture set holds it: RGBA8, row-major.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> texels;  // red in the low byte
    // Mip levels 1, 2, ... (each half the one before, at least 1 x 1), for replacements that
    // bring their own (GPU tile flag GPU_TILE_FLAG_MIPMAPS).
    std::vector<std::vector<uint32_t>> mips;
};

// Everything one draw reads besides its vertices.
struct Draw {
    RenderParams rp{};
    RDPParams params{};
    std::vector<RDPTile> rdpTiles;  // the draw's tiles from index 0
    std::vector<GPUTile> gpuTiles;
    uint32_t highlightColor = 0;
    FrameParams frame{0, 0, 1.0f};
    FramebufferParams fb{};
    // By textureIndex: an index holds a decoded image (set 1) where images has one of non-zero
    // width, else the raw TMEM (set 2).
    std::vector<std::array<uint8_t, 4096>> tmem;
    std::vector<Image> images;
    bool ubershader = false;
};

// A texture rectangle as its command gives it: s, t in s10.5, dsdx, dtdy in s5.10 (dsdx four
// times the per-pixel step in copy mode), flipped or not.
struct TextureRectangle {
    int16_t s = 0, t = 0, dsdx = 1024, dtdy = 1024;
    bool flip = false, copy = false;
};
struct TexelCoordinate {
    float s = 0, t = 0;  // texels
};
// The texture coordinate at the console pixel dx columns right of and dy rows below the
// rectangle's first pixel: exact, as the console's fixed-point stepping gives it.
TexelCoordinate textureRectangleAt(const TextureRectangle& rectangle, int32_t dx, int32_t dy);

// What the pixel stage sees at one pixel centre (target pixels). For a rectangle (u, v) is the
// texture coordinate of the console pixel the target pixel lies in (textureRectangleAt).
struct Fragment {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    float dudx = 0, dvdx = 0, dudy = 0, dvdy = 0;  // per target pixel
    Color smooth, flat;
    float backgroundDepth = 1.0f;
};

struct PixelResult {
    bool written = false;
    Color color;      // SV_TARGET0
    float keep = 1;   // SV_TARGET1 alpha: the source factor of dual-source blending
    // The target must hold exactly this colour: whole 8-bit values that no hardware filter or
    // blend unit rounds. Otherwise the GPU may round differently by one step.
    bool exact = true;
};

// The pixel stage.
PixelResult shade(const Draw& draw, const Fragment& fragment);

// The pipeline state a description asks for (the blend rule, depth and coverage).
struct PipelineState {
    bool alphaBlend = false, culling = false, noNearClipping = false, zCmp = false, zUpd = false, cvgAdd = false, usesHDR = false;
};
PipelineState pipelineState(const RenderParams& rp);

// The colour the target holds after the blend unit, for a target of 8 bits per channel.
uint32_t blendInto(const PipelineState& state, const PixelResult& result, uint32_t memory);

// Draw-flag bits 9-16 and 19-26 as the display-list interpreter fills them from the first two
// tiles (the first again when there is one): clamp/mirror S and T, and the sampler.
uint32_t tileFlags(const std::vector<RDPTile>& tiles);

uint32_t noise(uint32_t x, uint32_t y, uint32_t frameCount, uint32_t salt);
// What a post-blend pass (0 add, 1 and 2 subtract) draws at a pixel, in 0..1.
float postBlendNoise(uint32_t x, uint32_t y, const FrameParams& frame, uint32_t pass);
std::array<uint32_t, 4> decodeTMEMTexel(const uint8_t* tmem, uint32_t fmt, uint32_t siz, uint32_t address, uint32_t stride,
                                        uint32_t tlut, uint32_t palette, uint32_t x, uint32_t y);

}  // namespace rastermodel
