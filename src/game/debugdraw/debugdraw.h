#pragma once
// Drawing outside the widget system: debug text and a stretched rectangle into a display
// list, text and the fault report straight into a 16-bit picture, the capture of the frame
// buffer into a small image, and the developer performance meter.
//   text.cpp      the display-list debug text and the stretched white rectangle
//   fault.cpp     frame-buffer text and the fault report
//   capture.cpp   frame capture at 4, 8, 16 and 32 bits
//   meter.cpp     DrawPerfMeter
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace debug {
// Game data.
inline constexpr uint32_t text_w0 = 0x800CD2F4, text_h0 = 0x800CD2FC;  // floats
// The stretched rectangle's design size and the texture span its steps spread (floats).
inline constexpr uint32_t rect_w0 = 0x800CD2E4, rect_h0 = 0x800CD2E8, rect_span = 0x800CD2F0;
inline constexpr uint32_t fault_font = 0x800D7B80;  // 8 row bytes a glyph from code 32
inline constexpr uint32_t status_table = 0x800D7A30;  // {mask, value, text}, ended by mask 0
inline constexpr uint32_t fmt_title = 0x800CD1DC, fmt_notice = 0x800CD200;
inline constexpr uint32_t fmt_label_thread = 0x800CD210, fmt_thread = 0x800CD218;
inline constexpr uint32_t fmt_label_pc = 0x800CD21C, fmt_address = 0x800CD228;
inline constexpr uint32_t fmt_label_ra = 0x800CD230, fmt_label_cause = 0x800CD238;
inline constexpr uint32_t fmt_cause = 0x800CD240, fmt_label_phase = 0x800CD244;
inline constexpr uint32_t grey_scale = 0x800CD2BC;  // float
inline constexpr uint32_t faulted_thread = 0x800B9090;  // the library's accessor
inline constexpr uint32_t sprintf = 0x800C2F80;
inline constexpr uint32_t phase_text = 0x800DA104;
inline constexpr uint32_t perf_heap_used = 0x8008E974;
}  // namespace debug

GAME_FUNC(func_80007598);  // (gfx, text, x, y, u8 r, g, b, a) -> gfx
GAME_FUNC(func_80007000);  // (gfx, x0, y0, x1, u16 y1, u8 r, g, b, a) -> gfx
GAME_FUNC(func_80005270);  // (u16* picture, text, u16 x, u16 y, u8 r, g, b)
GAME_FUNC(func_80004E38);  // (fault information, u16* picture)
GAME_FUNC(func_80006984);  // (dst, u16 width, u16 height, u8 bits, u16 x0, y0, x1, y1)
GAME_FUNC(DrawPerfMeter);  // (gfx) -> gfx

}  // namespace game
