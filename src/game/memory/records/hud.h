#pragma once
// Record layouts of the HUD's windows: name entry, details window, list panel, entry list, page
// stack. Field offsets and sizes, with the game data that belongs to each record (pictures,
// sounds, its button callbacks).
#include <cstdint>
#include "memory/functions.h"

namespace game::mem {

// Name entry: the 128-byte window and its 20-byte data record.
namespace name_entry {
inline constexpr uint32_t step = 0x7C;  // s16; its low byte is added to red, green and blue
inline constexpr uint32_t size = 128;
// Up, down, left, right, A, B, Start.
inline constexpr uint32_t callbacks[7] = {fn::func_8002DB40, fn::func_8002DC8C, fn::func_8002D860, fn::func_8002D9D0,
                                          fn::NameEntryOnA, fn::func_8002DDD8, fn::NameEntryOnStart};
inline constexpr uint32_t grid = 0x00, caller_buffer = 0x04, edit = 0x08, cursor_picture = 0x0C, position = 0x10;
inline constexpr uint32_t data_size = 20, edit_size = 11;
inline constexpr uint32_t key_copy = 54;  // NUL-ended text, copied as 54 bytes
inline constexpr uint16_t banner_picture = 249, cursor_picture_id = 248;
}  // namespace name_entry

// Details windows (128 bytes; the text window 124).
namespace details_window {
inline constexpr uint32_t cursor = 0x7C;  // u16: the y of the next line
inline constexpr uint32_t size = 0x80;
inline constexpr int16_t x = 23, y = 70, width = 140, right = 149, first_line = 70;
inline constexpr uint32_t box_size = 400;
inline constexpr uint32_t open_sound = 1869, close_sound = 1870;
inline constexpr uint32_t number_line = 187, comparison_bottom = 213;
}  // namespace details_window

// List panel (ListPanel): caption picture, list, arrow pair, member index; the arrows' pictures.
namespace list_panel {
inline constexpr uint32_t caption = 0x7C, list = 0x80, arrows = 0x84, member = 0x88;
}  // namespace list_panel

namespace entry_list {
inline constexpr uint32_t entries = 0x7C, capacity = 0x80, count = 0x82, laid_out = 0x84;
inline constexpr uint32_t size = 0x88;
// Entry (12 bytes).
inline constexpr uint32_t widget = 0, dx = 4, dy = 6, take_colour = 8, entry_size = 12;
}  // namespace entry_list

namespace page_stack {
inline constexpr uint32_t first = 0x7C, current = 0x80, leaving = 0x84, effects = 0x88;
inline constexpr uint32_t effect_count = 0x90;  // the list's running effects
inline constexpr uint32_t index = 0x98, pushed = 0x9C, shown = 0xA0;
inline constexpr uint32_t size = 0xA4;
inline constexpr uint32_t effect_capacity = 8;
}  // namespace page_stack

}  // namespace game::mem
