#pragma once
// The dynamic point lights of the 3D view: the table of lights, adding and filling them, their
// animation, lighting a model at a point, delays and lifetimes, and the colour helpers they use.
//   lights.cpp       the light table and everything above
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"

namespace game {

namespace lights {
// A light table: 16 slots of 108 bytes, the count in use (s16 +0x760) and a word cleared
// with every light (u16 +0x762).
inline constexpr uint32_t light_slots = 16, light_slot_size = 108;
inline constexpr uint32_t lights_used = 0x760, lights_cleared = 0x762;
// A slot's fields.
inline constexpr uint32_t ls_position = 0x00, ls_radius = 0x0C, ls_stamp = 0x10, ls_flags = 0x14, ls_state = 0x16,
                          ls_handle = 0x24, ls_working = 0x28, ls_colour_a = 0x2C, ls_colour_b = 0x30,
                          ls_kind = 0x34, ls_phase = 0x38, ls_rate = 0x3C, ls_target = 0x40;
inline constexpr uint16_t light_on = 0x8000, light_sight = 0x1000, light_from_camera = 0x0001;
// A handle's fields: s16 index, u16 active, s16 lifetime, s16 delay.
inline constexpr uint32_t lh_index = 0, lh_active = 2, lh_lifetime = 4, lh_delay = 6;
}  // namespace lights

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
