#pragma once
// The game's screens, the dynamic point lights and the oriented textured quads.
//   standins.cpp   the least bodies of the routines the boot and frame code call, until
//                  this area's own code takes their place
//   lights.cpp     the light table: adding and filling lights, their animation, lighting a
//                  model at a point, delays and lifetimes, the colour helpers
//   quads.cpp      the drawing modes of the textured quads and the quad entry point
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace screens {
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
// Game data and world words the lights read.
inline constexpr uint32_t frame_counter = 0x800D8090;   // word
inline constexpr uint32_t camera_point = 0x800D829C;    // f32 x 3
inline constexpr uint32_t world_record = 0x800D8288;    // word: the world's collision owner
inline constexpr uint32_t world_light = 0x800DA0C8;     // f32
inline constexpr uint32_t light_extra = 0x800DFD50;     // u16 passed on with every light
inline constexpr uint32_t random_state = 0x800D8088;
inline constexpr uint32_t text_buffer = 0x800DA104, bad_kind_format = 0x800D1CC4;
inline constexpr uint32_t l_unit = 0x800D1CDC, l_rate_k = 0x800D1CE0, l_fade_k = 0x800D1CE4, l_fade_period = 0x800D1CE8,
                          l_pulse_num = 0x800D1CF0 /* f64 */, l_pulse_period = 0x800D1CF8, l_pulse_freq = 0x800D1CFC,
                          l_pulse_depth = 0x800D1D00, l_intensity = 0x800D1D04, l_blend_most = 0x800D1CA0;
// Services of the map screens reached by console address.
inline constexpr uint32_t phase_wrap = 0x8004D150;      // (f12 phase, f14 period) -> f0
inline constexpr uint32_t light_remove = 0x8004DBE0;    // (table, s16 handle index)
inline constexpr uint32_t quad_textures = 0x8004C438;   // (gfx, quad) -> gfx
inline constexpr uint32_t quad_geometry = 0x8004C4A4;   // (gfx, quad, b, c; d) -> gfx
inline constexpr uint32_t quad_modes_list = 0x800DFCC0; // static display list (game data)
}  // namespace screens

GAME_FUNC(ScreenOpenSound);  // (object, widget list) -> object
GAME_FUNC(GetScreenGlobal);  // (display list*) -> app mode 2: stays
GAME_FUNC(func_80082280);  // (display list*) -> app mode 3: stays
GAME_FUNC(func_80083290);  // (display list*) -> app mode 4: stays
GAME_FUNC(func_8008335C);  // -> 0: no title check passes yet
GAME_FUNC(LoadTextScreen);  // loads no text screen yet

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

// Oriented textured quads.
GAME_FUNC(QuadDrawModes);     // (gfx, u8 flags) -> gfx + 32
GAME_FUNC(func_8004CE10);     // (gfx, quad, b, c; d, flags) -> gfx

}  // namespace game
