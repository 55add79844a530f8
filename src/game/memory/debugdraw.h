#pragma once
// Console addresses of the debugdraw code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// Game data.
inline constexpr uint32_t text_w0 = 0x800CD2F4;  // floats
inline constexpr uint32_t text_h0 = 0x800CD2FC;

// The stretched rectangle's design size and the texture span its steps spread (floats).
inline constexpr uint32_t rect_w0 = 0x800CD2E4;
inline constexpr uint32_t rect_h0 = 0x800CD2E8;
inline constexpr uint32_t rect_span = 0x800CD2F0;
inline constexpr uint32_t fault_font = 0x800D7B80;  // 8 row bytes a glyph from code 32
inline constexpr uint32_t status_table = 0x800D7A30;  // {mask, value, text}, ended by mask 0
inline constexpr uint32_t fmt_title = 0x800CD1DC;
inline constexpr uint32_t fmt_notice = 0x800CD200;
inline constexpr uint32_t fmt_label_thread = 0x800CD210;
inline constexpr uint32_t fmt_thread = 0x800CD218;
inline constexpr uint32_t fmt_label_pc = 0x800CD21C;
inline constexpr uint32_t fmt_address = 0x800CD228;
inline constexpr uint32_t fmt_label_ra = 0x800CD230;
inline constexpr uint32_t fmt_label_cause = 0x800CD238;
inline constexpr uint32_t fmt_cause = 0x800CD240;
inline constexpr uint32_t fmt_label_phase = 0x800CD244;
inline constexpr uint32_t grey_scale = 0x800CD2BC;  // float

}  // namespace game::mem
