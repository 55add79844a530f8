#pragma once
// The oriented textured quads that the world's actor drawing and the combat screens place,
// align and scale in 3D.
//   quads.cpp        the quads' drawing modes and the quad entry point
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"

namespace game {

GAME_FUNC(QuadDrawModes);     // (gfx, u8 flags) -> gfx + 32
GAME_FUNC(func_8004CE10);     // (gfx, quad, b, c; d, flags) -> gfx

}  // namespace game
