#pragma once
// Console addresses of the controller code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t manager = 0x800E4308;
inline constexpr uint32_t retrace_buffer = 0x800E430C;
inline constexpr uint32_t controller_scheduler = 0x800E4310;
inline constexpr uint32_t records = 0x800E4314;
inline constexpr uint32_t controller_thread = 0x800E4318;
inline constexpr uint32_t controller_client = 0x800E44C8;
inline constexpr uint32_t controller_serial_buffer = 0x800E44D0;
inline constexpr uint32_t lock_buffer = 0x800E44D4;
inline constexpr uint32_t retrace_queue = 0x800E44D8;
inline constexpr uint32_t controller_serial_queue = 0x800E44F0;
inline constexpr uint32_t lock = 0x800E4508;
inline constexpr uint32_t poll_counter = 0x800E4520;
inline constexpr uint32_t controller_count = 0x800E4524;  // u8
inline constexpr uint32_t hold_tables = 0x800E4274;  // 18 tables of 4 u16
inline constexpr uint32_t previous = 0x800E4264;  // 4 words

// The text character of each card character code 0..65.
inline constexpr uint32_t pak_characters = 0x800E4220;
inline constexpr uint32_t controller_tag = 0x800D52A0;

// Game data floats.
inline constexpr uint32_t dead_zone = 0x800D52A4;
inline constexpr uint32_t stick_scale = 0x800D52A8;
inline constexpr uint32_t dir_high = 0x800D52AC;
inline constexpr uint32_t dir_low = 0x800D52B0;
inline constexpr uint32_t x_max = 0x800D52B4;
inline constexpr uint32_t x_min = 0x800D52B8;
inline constexpr uint32_t y_max = 0x800D52BC;
inline constexpr uint32_t y_min = 0x800D52C0;

}  // namespace game::mem
