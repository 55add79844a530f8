#pragma once
// Memory layout, the graphics record, screen mode and the screen primitives.
//   memory.cpp          SetupMemory: program image, depth buffer, heap, frame buffers
//   mode.cpp            video set-up, mode-change gate, SetScreenMode, blanking for reset,
//                       the accessors and frame choosers
//   fill.cpp            fill-mode display-list helpers and FillScreen
//   display_lists.cpp   SetupDisplayLists, BuildGfxTask, CaptureScreen
#include <cstdint>

#include "recomp/context.h"
#include "memory/memory.h"

namespace game {

// Memory layout record (console addresses).

// Graphics record at 0x800D7ED8 (console addresses of its fields).
namespace gfx {
inline constexpr uint32_t record_size = 416;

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
