#pragma once
// Console addresses of the video code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t initial_height = 0x800D7EBE;
inline constexpr uint32_t initial_depth = 0x800D7EC1;
inline constexpr uint32_t memlayout_record = 0x800D7E78;
inline constexpr uint32_t after_program = 0x800D7E7C;  // depth buffer / first free address
inline constexpr uint32_t heap_start = 0x800D7E80;
inline constexpr uint32_t frame_buffer0 = 0x800D7E84;
inline constexpr uint32_t frame_buffer1 = 0x800D7E88;
inline constexpr uint32_t memory_size = 0x800D7E8C;
inline constexpr uint32_t program_size = 0x800D7E90;
inline constexpr uint32_t buffer_size = 0x800D7E94;
inline constexpr uint32_t heap_size = 0x800D7E98;
inline constexpr uint32_t fb_size = 0x800D7E9C;
inline constexpr uint32_t gfx_record = 0x800D7ED8;
inline constexpr uint32_t gfx_dl_buffer = 0x800D7EDC;  // two words
inline constexpr uint32_t gfx_sp_stack = 0x800D7EE4;
inline constexpr uint32_t gfx_yield = 0x800D7EE8;
inline constexpr uint32_t gfx_rdp_output = 0x800D7EEC;
inline constexpr uint32_t gfx_frame_buffer = 0x800D7EF0;  // two words
inline constexpr uint32_t gfx_depth_buffer = 0x800D7EF8;
inline constexpr uint32_t gfx_font = 0x800D7EFC;
inline constexpr uint32_t gfx_white = 0x800D7F00;
inline constexpr uint32_t gfx_custom_mode = 0x800D7F04;  // 80 bytes
inline constexpr uint32_t gfx_tasks = 0x800D7F58;  // 2 x 104 bytes
inline constexpr uint32_t gfx_messages = 0x800D8028;  // 2 x 8 bytes
inline constexpr uint32_t gfx_viewport = 0x800D8038;
inline constexpr uint32_t gfx_ram_size = 0x800D8048;
inline constexpr uint32_t gfx_fb_size = 0x800D804C;
inline constexpr uint32_t gfx_fb_size2 = 0x800D8050;
inline constexpr uint32_t gfx_dl_size = 0x800D8054;
inline constexpr uint32_t gfx_frame_start_us = 0x800D8058;
inline constexpr uint32_t gfx_task_us = 0x800D805C;
inline constexpr uint32_t gfx_meter_us = 0x800D8060;
inline constexpr uint32_t gfx_frame_start2_us = 0x800D8064;

// The screen in pixels (low 16 bits of each word), the combatant screen table (24-byte
// entries) with its count, and its second table.
inline constexpr uint32_t gfx_req_width = 0x800D8068;
inline constexpr uint32_t gfx_width = 0x800D806A;
inline constexpr uint32_t gfx_req_height = 0x800D806C;
inline constexpr uint32_t gfx_height = 0x800D806E;
inline constexpr uint32_t gfx_req_depth = 0x800D8070;
inline constexpr uint32_t gfx_depth = 0x800D8071;
inline constexpr uint32_t gfx_frame_index = 0x800D8072;  // byte: the one drawn now
inline constexpr uint32_t gfx_in_flight = 0x800D8073;

// Game data.
inline constexpr uint32_t gfx_tag = 0x800CD294;  // source tag of the record's blocks
inline constexpr uint32_t gfx_ucode = 0x80001360;
inline constexpr uint32_t gfx_ucode_data = 0x800D7520;

// VI mode records of the console library: 16-bit and 32-bit, by TV type.
inline constexpr uint32_t gfx_mode_ntsc16 = 0x800E5380;
inline constexpr uint32_t gfx_mode_ntsc32 = 0x800E54C0;
inline constexpr uint32_t gfx_mode_pal16 = 0x800E57E0;
inline constexpr uint32_t gfx_mode_pal32 = 0x800E5920;
inline constexpr uint32_t gfx_mode_mpal16 = 0x800E5C40;
inline constexpr uint32_t gfx_mode_mpal32 = 0x800E5D80;

// Float scale divisors of the fill helpers.
inline constexpr uint32_t gfx_fill_screen_w0 = 0x800CD29C;
inline constexpr uint32_t gfx_fill_screen_h0 = 0x800CD2A0;
inline constexpr uint32_t gfx_fill_mode_w0 = 0x800CD2A4;
inline constexpr uint32_t gfx_fill_mode_h0 = 0x800CD2A8;
inline constexpr uint32_t gfx_fill_rgba_w0 = 0x800CD2AC;
inline constexpr uint32_t gfx_fill_rgba_h0 = 0x800CD2B0;
inline constexpr uint32_t gfx_fill_depth_w0 = 0x800CD2B4;
inline constexpr uint32_t gfx_fill_depth_h0 = 0x800CD2B8;

}  // namespace game::mem
