/*
 * Gives the addresses of the frame code's state, texts and constants as plain 32-bit integers, in
 * a namespace that the other address headers add to, so a name must stay unique across them. A
 * constant carries no type: the width stands in a trailing comment or is bounded by the distance
 * to the next address.
 */
#pragma once
// Console addresses of the frame code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t stack_copy = 0x800DACA0;
inline constexpr uint32_t debug_switch = 0x800DACA6;  // u16
inline constexpr uint32_t boot_image = 0x800DACA8;
inline constexpr uint32_t boot_image_pending = 0x800DACAC;  // u8
inline constexpr uint32_t frame_scheduler = 0x800DACB0;
inline constexpr uint32_t command_queue = 0x800DACB4;
inline constexpr uint32_t frame_queue_buffer = 0x800DACB8;
inline constexpr uint32_t frame_stack = 0x800DACBC;
// The thread's space ends 0x1B0 bytes on, where frame_queue starts; anything written past that
// length lands in the queue.
inline constexpr uint32_t frame_thread = 0x800DACC0;
inline constexpr uint32_t frame_queue = 0x800DAE70;
inline constexpr uint32_t frame_client = 0x800DAE88;
inline constexpr uint32_t screen_width_copy = 0x800E4B74;
inline constexpr uint32_t screen_height_copy = 0x800E4B76;
inline constexpr uint32_t app_mode = 0x800D808C;
inline constexpr uint32_t load_queue = 0x800D9EB4;
inline constexpr uint32_t logic_enabled = 0x800DA0B8;  // u8
inline constexpr uint32_t frame_tag = 0x800CDE40;
inline constexpr uint32_t fmt_phase_a = 0x800CDE44;
inline constexpr uint32_t fmt_phase_b = 0x800CDE54;
inline constexpr uint32_t fmt_debug = 0x800CDE68;
inline constexpr uint32_t fmt_overflow = 0x800CDE80;
inline constexpr uint32_t probe_bound_x = 0x800CDEC0;
inline constexpr uint32_t probe_bound_y = 0x800CDEC4;
inline constexpr uint32_t scissor_scale = 0x800CD298;
inline constexpr uint32_t floats_source_a = 0x800CDED0;
inline constexpr uint32_t floats_source_b = 0x800CDED4;
inline constexpr uint32_t boot_scale_k = 0x800CDEF0;
inline constexpr uint32_t boot_scale_s = 0x800CDEF4;

}  // namespace game::mem
