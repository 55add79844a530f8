#pragma once
// Console addresses of the boot code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t initial_sp = 0x803FFFF0;
inline constexpr uint32_t bss_end = 0x800F0EA0;
inline constexpr uint32_t idle_thread = 0x800DA850;
inline constexpr uint32_t pi_buffer = 0x800DA500;
inline constexpr uint32_t scheduler_stack = 0x800DA504;
inline constexpr uint32_t boot_scheduler = 0x800DAA00;
inline constexpr uint32_t pi_queue = 0x800DAC88;
inline constexpr uint32_t boot_tag = 0x800CDE30;

inline constexpr uint32_t tv_type = 0x80000300;  // word the runtime writes at start: 1 NTSC, 0 PAL, 2 MPAL

}  // namespace game::mem
