#pragma once
// The dynamic point lights of the 3D view: the table of lights, adding and filling them, their
// animation, lighting a model at a point, delays and lifetimes, and the colour helpers they use.
//   lights.cpp       the light table and everything above
// The table, slot and handle records are the memory map's, memory/records/lights.h.
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"
#include "memory/records/lights.h"

namespace game {

// Dynamic point lights.
GAME_FUNC(LightAdd);          // (table, u16 lifetime, pos, f32 radius; u16 kind, f32 rate, rgba A, rgba B) -> slot or 0
GAME_FUNC(LightInit);         // (slot, pos, f32 radius, u16 kind; f32 rate, rgba A, rgba B)
GAME_FUNC(LightSetFlags);     // (slot, u16 bits)
GAME_FUNC(ApplyLights);       // (model, collision owner, point, first slot; s16 count, s16 ticks)
GAME_FUNC(ApplyWorldLights);  // (first slot, model, point, ticks)
GAME_FUNC(func_8004D9B0);     // (model, owner record, point, ticks): the owner's own lights
GAME_FUNC(LightsClearAll);    // (table)
GAME_FUNC(LightsTick);        // (table, s16 ticks)
GAME_FUNC(LerpRgba);          // (colours A and B, out, f32 t)
GAME_FUNC(SwapRgba);          // (colour, colour)
GAME_FUNC(ScaleRgbaInPlace);  // (colour, f32 factor)

}  // namespace game
