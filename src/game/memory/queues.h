#pragma once
// Console addresses of the queues code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t load_cooldown = 0x800E6570;  // u16, shared by every load queue
inline constexpr uint32_t free_guard = 0x800E6580;  // u16: 1 once the queue was set up
inline constexpr uint32_t free_block_tag = 0x800D6A00;  // HeapFree's tag for kind 7

// The class tables of the effect family (game data).
inline constexpr uint32_t class_byte_ramp = 0x800D6A38;
inline constexpr uint32_t class_short_ramp = 0x800D6A68;
inline constexpr uint32_t class_base = 0x800D6AA0;
inline constexpr uint32_t class_byte_curve = 0x800D6AF0;
inline constexpr uint32_t class_ushort_curve = 0x800D6B20;
inline constexpr uint32_t class_short_curve = 0x800D6B50;
inline constexpr uint32_t class_curve_base = 0x800D6B80;

// Unsigned conversions: values at or above these are reduced by them and get bit 31.
inline constexpr uint32_t byte_ramp_threshold = 0x800D6A30;  // f32
inline constexpr uint32_t ushort_curve_threshold = 0x800D6AD8;  // f64
inline constexpr uint32_t byte_curve_end_threshold = 0x800D6AE0;  // f64
inline constexpr uint32_t byte_curve_threshold = 0x800D6AE8;  // f64

// What a tick count read as negative gets back to count as unsigned (f64), per step copy.
inline constexpr uint32_t ticks_wrap = 0x800D6A98;
inline constexpr uint32_t curve_ticks_wrap = 0x800D6BA8;

}  // namespace game::mem
