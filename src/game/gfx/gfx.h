#pragma once
// 2D images and model textures as display-list commands (F3DEX2 words).
//   images.cpp        image items (load, relocation, release), BeginImageDrawing,
//                     DrawTintedRect
//   image_draw.cpp    DrawImageRegion (texture-memory strips), DrawImage
//   textures.cpp      texture sizes, BuildTextureUpload, LoadTexture, ScrollTexture16,
//                     SetupTextureItem, the texture item's release (func_80099544)
//   mesh_textures.cpp animated mesh textures and their texture commands, a mesh's segment
//                     and display-list calls
//   texture_sizes.cpp func_80093748 (bytes-per-texel code), func_80093824 (next mip size)
//   materials.cpp     EmitMaterialState and the small draw-state helpers, physical addresses
//   hooks.inc         the edition's hook points on drawing (set by the features; hooks.h,
//                     hooks.cpp)
#include <cstdint>

#include "recomp/context.h"
#include "recomp/memory.h"

namespace game {

// Writes one display-list command (its two words) at `gfx` and moves `gfx` past it.
inline void append_command(uint8_t* rdram, uint32_t& gfx, uint32_t w0, uint32_t w1) {
    recomp::mem_u32(rdram, gfx) = w0;
    recomp::mem_u32(rdram, gfx + 4) = w1;
    gfx += 8;
}

namespace gfx {

// Physical address of a console address (the top three bits cleared in 0x80000000..0xBFFFFFFF).
uint32_t physical(uint32_t address);
}  // namespace gfx

// Images.
GAME_FUNC(LoadBundleImage);      // (id) -> image item (private copy)
GAME_FUNC(FreeBundleImage);      // (image item)
GAME_FUNC(InitBundleImageData);  // (image item): palette and pixel offsets -> addresses
GAME_FUNC(BeginImageDrawing);    // (gfx, u8 flags, width, height) -> gfx
GAME_FUNC(DrawImageRegion);      // (gfx, image, x, y; x0, y0, x1, y1, sx, sy, r, g, b, a) -> gfx
GAME_FUNC(DrawImage);            // (gfx, image, x, y; sx, sy, r, g, b, a) -> gfx
GAME_FUNC(DrawTintedRect);       // (gfx, x0, y0, x1; y1, r, g, b, a) -> gfx

// Textures and materials.
GAME_FUNC(func_80093748);       // (s16 texture format) -> 2, 1, 4 or -1 (half a byte)
GAME_FUNC(func_80093824);       // (s32 n) -> the next mip level's size
GAME_FUNC(TextureLevelBytes);   // (w, h, bytes-per-texel code) -> bytes
GAME_FUNC(TextureLog2);         // (n) -> s32
GAME_FUNC(TextureShiftLog2);    // (a, b) -> TextureLog2(a / b)
GAME_FUNC(BuildTextureUpload);  // (gfx, texture item) -> gfx
GAME_FUNC(LoadTexture);         // (gfx, texture item, material or 0) -> gfx
GAME_FUNC(EmitMaterialState);   // (gfx) -> gfx
GAME_FUNC(ScrollTexture16);     // (texture item, shift)
GAME_FUNC(SetupTextureItem);    // (texture item, header) -> 0
GAME_FUNC(func_80099544);       // (texture item): release of kind 1
GAME_FUNC(func_8009373C);       // (value): the word 0x800E4730
GAME_FUNC(func_800972D0);       // () -> 64-bit 0

// Mesh textures.
GAME_FUNC(PrepareMeshTextures);  // (gfx, texture record) -> gfx
GAME_FUNC(func_800939F4);        // (texture record, step): 8- and 4-bit texel animation
GAME_FUNC(func_80093C84);        // (texture record): swaps the shown buffer
GAME_FUNC(func_80093730);        // (): no current mesh texture
GAME_FUNC(func_800946E0);        // (gfx, mesh, index) -> gfx: vertex segment and the mesh's lists

// Other names other code knows these addresses by.
inline constexpr auto& FreeBundleItem = func_80099544;

}  // namespace game
