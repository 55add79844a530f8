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

// Code addresses the division traps name.
inline constexpr uint32_t udivdi3_trap = 0x800B3DA4;  // code: where a 64-bit division by zero breaks
inline constexpr uint32_t divdi3_trap = 0x800CA26C;
inline constexpr uint32_t umoddi3_trap = 0x800CA9A4;
inline constexpr uint32_t ldiv_zero_trap = 0x800C9EFC;
inline constexpr uint32_t ldiv_overflow_trap = 0x800C9F14;

// Game data of the audio library.
inline constexpr uint32_t effect_chorus_divisor = 0x800D6EC8;  // f64
inline constexpr uint32_t effect_chorus_wrap = 0x800D6ED0;
inline constexpr uint32_t effect_low_pass_scale = 0x800D6EC0;
inline constexpr uint32_t low_pass_scale = 0x800D6EA0;
inline constexpr uint32_t param_chorus_divisor = 0x800D7020;
inline constexpr uint32_t param_chorus_wrap = 0x800D7028;
inline constexpr uint32_t mod_wrap_limit = 0x800D7038;  // f64
inline constexpr uint32_t mod_wrap_step = 0x800D7040;
inline constexpr uint32_t mod_centre = 0x800D7048;
inline constexpr uint32_t mod_ratio_base = 0x800D7030;
inline constexpr uint32_t fx_preset1_params = 0x800E4E80;  // the effect presets' parameter tables
inline constexpr uint32_t fx_preset2_params = 0x800E4EE8;
inline constexpr uint32_t fx_preset3_params = 0x800E4F98;
inline constexpr uint32_t fx_preset4_params = 0x800E4FC0;
inline constexpr uint32_t fx_preset5_params = 0x800E4F70;
inline constexpr uint32_t fx_default_params = 0x800E4FE8;
inline constexpr uint32_t envmixer_constants = 0x800D6F80;  // f64[9]
inline constexpr uint32_t envmixer_powers = 0x800D6F40;  // f64 table
inline constexpr uint32_t frexp_high = 0x800D6F28;  // f64
inline constexpr uint32_t frexp_shrink = 0x800D6F30;
inline constexpr uint32_t frexp_low = 0x800D6F38;
inline constexpr uint32_t faulted_thread = 0x800E5144;  // word
inline constexpr uint32_t resampler_ratio_limit = 0x800D6FD0;  // f64
inline constexpr uint32_t time_to_samples_no_round = 0x800D6E80;  // f64
inline constexpr uint32_t time_to_samples_round = 0x800D6E90;

// Game data of the math library: degree factors, sinf and cosf, the look-at and perspective doubles.
inline constexpr uint32_t rpy_degrees_to_radians = 0x800E4E30;  // f32
inline constexpr uint32_t rotate_degrees_to_radians = 0x800E4BA0;  // f32
inline constexpr uint32_t sin_c1 = 0x800D6E28;  // f64 polynomial and range reduction of sinf
inline constexpr uint32_t sin_c2 = 0x800D6E30;
inline constexpr uint32_t sin_c3 = 0x800D6E38;
inline constexpr uint32_t sin_c4 = 0x800D6E40;
inline constexpr uint32_t sin_inverse_pi = 0x800D6E48;
inline constexpr uint32_t sin_pi_high = 0x800D6E50;
inline constexpr uint32_t sin_pi_low = 0x800D6E58;
inline constexpr uint32_t sin_round_up = 0x800D6E68;
inline constexpr uint32_t sin_round_down = 0x800D6E70;
inline constexpr uint32_t trig_nan_result = 0x800D6C90;  // f32
inline constexpr uint32_t sin_large_result = 0x800D6E60;
inline constexpr uint32_t cos_large_result = 0x800D6C00;
inline constexpr uint32_t cos_c1 = 0x800D6BC8;
inline constexpr uint32_t cos_c2 = 0x800D6BD0;
inline constexpr uint32_t cos_c3 = 0x800D6BD8;
inline constexpr uint32_t cos_c4 = 0x800D6BE0;
inline constexpr uint32_t cos_inverse_pi = 0x800D6BE8;
inline constexpr uint32_t cos_pi_high = 0x800D6BF0;
inline constexpr uint32_t cos_pi_low = 0x800D6BF8;
inline constexpr uint32_t cos_half = 0x800D6C08;
inline constexpr uint32_t cos_half_again = 0x800D6C10;
inline constexpr uint32_t look_at_norm_look = 0x800D6CA0;  // f64 numerators of the look-at's normalisation
inline constexpr uint32_t look_at_norm_axis = 0x800D6CA8;
inline constexpr uint32_t perspective_f_dtor = 0x800D6CB0;  // f64: the float perspective's constants
inline constexpr uint32_t perspective_f_limit = 0x800D6CB8;
inline constexpr uint32_t perspective_f_numerator = 0x800D6CC0;
inline constexpr uint32_t perspective_f_split = 0x800D6CC8;
inline constexpr uint32_t perspective_dtor = 0x800D6CD0;  // f64: the fixed-point perspective's constants
inline constexpr uint32_t perspective_limit = 0x800D6CD8;
inline constexpr uint32_t perspective_numerator = 0x800D6CE0;
inline constexpr uint32_t perspective_split = 0x800D6CE8;

}  // namespace game::mem
