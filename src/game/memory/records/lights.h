#pragma once
// Record layouts of the dynamic point lights: a light table (the world's is passed in by the
// world) with its slots, and the handle an owner keeps for a slot. Field offsets, sizes and
// flag values.
#include <cstdint>

namespace game::mem {

// A light table: the slots, then how many are in use.
namespace light_table {
inline constexpr uint32_t size = 0x764;
inline constexpr uint32_t slots = 0x000;  // slot_count light_slot records, filled in order
inline constexpr uint32_t slot_count = 16;
inline constexpr uint32_t handles = 0x6C0;     // light_handle[slot_count]: slot i's handle
inline constexpr uint32_t free_stack = 0x740;  // u16[slot_count]: the free slot indexes, from [used] on
inline constexpr uint32_t used = 0x760;     // s16: slots in use
inline constexpr uint32_t cleared = 0x762;  // u16: cleared with every light
}  // namespace light_table

// A light slot (108 bytes).
namespace light_slot {
inline constexpr uint32_t size = 108;
inline constexpr uint32_t position = 0x00;  // f32[3]
inline constexpr uint32_t radius = 0x0C;    // f32
inline constexpr uint32_t stamp = 0x10;     // u32: the frame counter at the last animation step
inline constexpr uint32_t flags = 0x14;     // u16
inline constexpr uint32_t state = 0x16;     // u16: 2 while it holds a light
inline constexpr uint32_t handle = 0x24;    // word: its light_handle
inline constexpr uint32_t working = 0x28;   // u8[4]: the animated colour, scaled
inline constexpr uint32_t colour_a = 0x2C;  // u8[4]
inline constexpr uint32_t colour_b = 0x30;  // u8[4]
inline constexpr uint32_t kind = 0x34;      // u16: 0 steady, 1 ping-pong fade, 2 sine pulse, 3 flicker
inline constexpr uint32_t phase = 0x38;     // f32
inline constexpr uint32_t rate = 0x3C;      // f32
inline constexpr uint32_t target = 0x40;    // f32: the flicker's target
// Flags.
inline constexpr uint16_t on = 0x8000;
inline constexpr uint16_t sight = 0x1000;        // the line of sight is tested
inline constexpr uint16_t from_camera = 0x0001;  // the direction is taken from the camera rig's eye
}  // namespace light_slot

// A light's handle (8 bytes, kept by the light's owner).
namespace light_handle {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t index = 0;     // s16
inline constexpr uint32_t active = 2;    // u16
inline constexpr uint32_t lifetime = 4;  // s16: ticks, 0 or less no end
inline constexpr uint32_t delay = 6;     // s16: ticks before it shines
}  // namespace light_handle

}  // namespace game::mem
