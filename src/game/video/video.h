#pragma once
// Memory layout, the graphics record, screen mode and the screen primitives.
//   memory.cpp          SetupMemory: program image, depth buffer, heap, frame buffers
//   mode.cpp            video set-up, mode-change gate, SetScreenMode, blanking for reset,
//                       the accessors and frame choosers
//   fill.cpp            fill-mode display-list helpers and FillScreen
//   display_lists.cpp   SetupDisplayLists, BuildGfxTask, CaptureScreen
#include <cstdint>

#include "recomp/context.h"

namespace game {

// Memory layout record (console addresses).
namespace memlayout {
inline constexpr uint32_t record = 0x800D7E78;
inline constexpr uint32_t program_start = record + 0x00;
inline constexpr uint32_t after_program = record + 0x04;  // depth buffer / first free address
inline constexpr uint32_t heap_start = record + 0x08;
inline constexpr uint32_t frame_buffer0 = record + 0x0C;
inline constexpr uint32_t frame_buffer1 = record + 0x10;
inline constexpr uint32_t memory_size = record + 0x14;
inline constexpr uint32_t program_size = record + 0x18;
inline constexpr uint32_t buffer_size = record + 0x1C;
inline constexpr uint32_t heap_size = record + 0x20;
inline constexpr uint32_t fb_size = record + 0x24;
inline constexpr uint32_t large = 0x800D7EA4;  // u16
}  // namespace memlayout

// Graphics record at 0x800D7ED8 (console addresses of its fields).
namespace gfx {
inline constexpr uint32_t record = 0x800D7ED8;
inline constexpr uint32_t record_size = 416;
inline constexpr uint32_t scheduler = record + 0x000;
inline constexpr uint32_t dl_buffer = record + 0x004;  // two words
inline constexpr uint32_t sp_stack = record + 0x00C;
inline constexpr uint32_t yield = record + 0x010;
inline constexpr uint32_t rdp_output = record + 0x014;
inline constexpr uint32_t frame_buffer = record + 0x018;  // two words
inline constexpr uint32_t depth_buffer = record + 0x020;
inline constexpr uint32_t font = record + 0x024;
inline constexpr uint32_t white = record + 0x028;
inline constexpr uint32_t custom_mode = record + 0x02C;  // 80 bytes
inline constexpr uint32_t tasks = record + 0x080;      // 2 x 104 bytes
inline constexpr uint32_t messages = record + 0x150;   // 2 x 8 bytes
inline constexpr uint32_t viewport = record + 0x160;
inline constexpr uint32_t ram_size = record + 0x170;
inline constexpr uint32_t fb_size = record + 0x174;
inline constexpr uint32_t fb_size2 = record + 0x178;
inline constexpr uint32_t dl_size = record + 0x17C;
inline constexpr uint32_t frame_start_us = record + 0x180;
inline constexpr uint32_t task_us = record + 0x184;
inline constexpr uint32_t meter_us = record + 0x188;
inline constexpr uint32_t frame_start2_us = record + 0x18C;
inline constexpr uint32_t req_width = record + 0x190;
inline constexpr uint32_t width = record + 0x192;
inline constexpr uint32_t req_height = record + 0x194;
inline constexpr uint32_t height = record + 0x196;
inline constexpr uint32_t req_depth = record + 0x198;
inline constexpr uint32_t depth = record + 0x199;
inline constexpr uint32_t frame_index = record + 0x19A;
inline constexpr uint32_t in_flight = record + 0x19B;
inline constexpr uint32_t task_size = 104;

// Game data.
inline constexpr uint32_t tag = 0x800CD294;          // source tag of the record's blocks
inline constexpr uint32_t font_source = 0x800D7B80;  // 94 glyphs of 8 row bytes
inline constexpr uint32_t boot_ucode = 0x80000470, gfx_ucode = 0x80001360, gfx_ucode_data = 0x800D7520;
inline constexpr uint32_t state_byte = 0x800D9688;   // cleared with every mode request
// VI mode records of the console library: 16-bit and 32-bit, by TV type.
inline constexpr uint32_t mode_ntsc16 = 0x800E5380, mode_ntsc32 = 0x800E54C0;
inline constexpr uint32_t mode_pal16 = 0x800E57E0, mode_pal32 = 0x800E5920;
inline constexpr uint32_t mode_mpal16 = 0x800E5C40, mode_mpal32 = 0x800E5D80;
// Float scale divisors of the fill helpers.
inline constexpr uint32_t fill_screen_w0 = 0x800CD29C, fill_screen_h0 = 0x800CD2A0;
inline constexpr uint32_t fill_mode_w0 = 0x800CD2A4, fill_mode_h0 = 0x800CD2A8;
inline constexpr uint32_t fill_rgba_w0 = 0x800CD2AC, fill_rgba_h0 = 0x800CD2B0;
inline constexpr uint32_t fill_depth_w0 = 0x800CD2B4, fill_depth_h0 = 0x800CD2B8;
}  // namespace gfx

// Native helpers shared by the frame code.
namespace video {
// Writes one command (two words) at `cursor`; returns cursor + 8.
uint32_t put(uint8_t* rdram, uint32_t cursor, uint32_t w0, uint32_t w1);
// The fill-rectangle command of the fill helpers from scaled corners.
uint32_t fill_rect(uint8_t* rdram, uint32_t cursor, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The colour-image command's first word for the current width and `depth` bits.
uint32_t color_image_word(uint8_t* rdram, uint8_t depth);
// count x 64 / 3000: microseconds from the console clock.
uint32_t clock_us(uint8_t* rdram, recomp_context* ctx);
}  // namespace video

GAME_FUNC(SetupMemory);           // (program start, program size)
GAME_FUNC(func_800058B0);         // video set-up
GAME_FUNC(ApplyVideoModeChange);  // -> 1 when a frame may start
GAME_FUNC(SetScreenMode);         // (u16 width, u16 height, u8 depth): always 320 x 240 x 16
GAME_FUNC(BlankScreenForReset);
GAME_FUNC(GetFrameIndex);
GAME_FUNC(GetScreenWidth);
GAME_FUNC(GetScreenHeight);
GAME_FUNC(GetScreenDepth);
GAME_FUNC(GetFrameBuffer);        // (u8 index)
GAME_FUNC(GetFrameBufferSize);
GAME_FUNC(func_8000693C);         // depth buffer
GAME_FUNC(func_80006954);         // the second frame-buffer size word
GAME_FUNC(func_800068E8);         // (a, b) -> b when the frame index is non-zero, else a
GAME_FUNC(func_80006904);         // (a, b) -> a when the frame index is non-zero, else b
GAME_FUNC(func_80005FBC);         // (gfx) begin fill mode
GAME_FUNC(func_800061D8);         // (gfx) leave fill mode
GAME_FUNC(func_80006004);         // (gfx, x0, y0, x1, y1, r, g, b, a)
GAME_FUNC(func_80005E2C);         // (gfx, x0, y0, x1, y1, fill word)
GAME_FUNC(FillRect);              // (gfx, x0, y0, x1, y1): clears the depth buffer there
GAME_FUNC(FillScreen);            // (gfx, x0, y0, x1, y1, r, g, b, a)
GAME_FUNC(SetupDisplayLists);     // (scheduler)
GAME_FUNC(BuildGfxTask);          // (display-list end, reply queue) -> task
GAME_FUNC(CaptureScreen);         // (image, u16 width, u16 height, u8 depth)

}  // namespace game
