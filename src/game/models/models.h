#pragma once
// Models: meshes, textures by mip level and their display lists.
//   texture_sizes.cpp   func_80093748 (bytes-per-texel code), func_80093824 (next mip size)
//   animation_reset.cpp ResetModelAnimation (least body)
//   standins.cpp        FreeBundleItem, PrepareMeshTextures (least bodies)
#include "recomp/context.h"

namespace game {

namespace models {
// The channel reset that ResetModelAnimation calls for every channel of a linked record.
inline constexpr uint32_t reset_channel_tracks = 0x80096E60;
// The texture record PrepareMeshTextures prepared last.
inline constexpr uint32_t current_texture = 0x800E4734;
inline constexpr uint32_t virtual_to_physical = 0x800C82F0;
}  // namespace models

GAME_FUNC(func_80093748);  // (s16 texture format) -> 2, 1, 4 or -1 (half a byte)
GAME_FUNC(func_80093824);  // (s32 n) -> the next mip level's size
GAME_FUNC(ResetModelAnimation);  // (instance): frame counter 1, every linked record's channels reset
GAME_FUNC(FreeBundleItem);       // (kind-1 item): the texture item's release
GAME_FUNC(PrepareMeshTextures);  // (gfx, texture item, 0) -> gfx after its texture commands

}  // namespace game
