#pragma once
// Console addresses of the libs code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// Game data.
inline constexpr uint32_t synth_word = 0x800E4E70;  // address of the synthesiser record
inline constexpr uint32_t pan_table = 0x800E5010;  // 128 s16 gains

// The inode cache shared by all handles: the page, and the channel and bank it came from.
inline constexpr uint32_t pak_files_cache_page = 0x800E8F80;
inline constexpr uint32_t pak_files_cache_channel = 0x800E4CE0;
inline constexpr uint32_t pak_files_cache_bank = 0x800E4CE4;
inline constexpr uint32_t pak_files_gb_queue = 0x800E8C78;
inline constexpr uint32_t pak_files_gb_slot = 0x800E8C50;
inline constexpr uint32_t pak_files_gb_timer = 0x800E8C58;
inline constexpr uint32_t digits_lower = 0x800E64B0;
inline constexpr uint32_t digits_upper = 0x800E64C4;
inline constexpr uint32_t powers = 0x800D71E0;  // 10^(2^i), doubles
inline constexpr uint32_t nan_text = 0x800D7228;
inline constexpr uint32_t inf_text = 0x800D722C;
inline constexpr uint32_t one = 0x800D7230;
inline constexpr uint32_t group = 0x800D7238;  // 10^8
inline constexpr uint32_t zero_digit = 0x800D7240;
inline constexpr uint32_t flag_chars = 0x800D7060;
inline constexpr uint32_t flag_bits = 0x800D7068;
inline constexpr uint32_t qualifier_chars = 0x800D7080;
inline constexpr uint32_t spaces = 0x800E6460;
inline constexpr uint32_t zeros = 0x800E6484;

// Game data.
inline constexpr uint32_t vi_modes = 0x800E52E0;  // 80-byte mode records
inline constexpr uint32_t first_swap = 0x800E4E4C;  // word
inline constexpr uint32_t libs_serial_queue = 0x800EFBC0;
inline constexpr uint32_t libs_serial_buffer = 0x800EFBB0;
inline constexpr uint32_t serial_created = 0x800E4E60;
inline constexpr uint32_t link_word = 0x800E513C;

}  // namespace game::mem
