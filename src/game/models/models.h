#pragma once
// Models: meshes, textures by mip level and their display lists.
//   texture_sizes.cpp   func_80093748 (bytes-per-texel code), func_80093824 (next mip size)
#include "recomp/context.h"

namespace game {

GAME_FUNC(func_80093748);  // (s16 texture format) -> 2, 1, 4 or -1 (half a byte)
GAME_FUNC(func_80093824);  // (s32 n) -> the next mip level's size

}  // namespace game
