#pragma once
// The list widget's record (ListData, 36 bytes at the class-data word) and its game data.
#include <cstdint>

namespace game::widgets {

namespace ld {
inline constexpr uint32_t scroll_step = 0x00;    // u8, kept for the list helpers
inline constexpr uint32_t pulse_step = 0x01;     // u8: +1 or -1 (255)
inline constexpr uint32_t pulse_colours = 0x02;  // u8 pairs (from, to): red, green, blue, alpha
inline constexpr uint32_t pulse_period = 0x0A, pulse_counter = 0x0B;
inline constexpr uint32_t highlight_colour = 0x0C;  // u8 red, green, blue, alpha
inline constexpr uint32_t scroll = 0x12;            // s16, added to every entry's y
inline constexpr uint32_t field_16 = 0x16;          // s16, set to 0
inline constexpr uint32_t entries = 0x18, capacity = 0x1C, highlight = 0x1E, count = 0x20;
inline constexpr uint32_t gap = 0x22, layout = 0x23;
inline constexpr uint32_t size = 36;
}  // namespace ld

// Layout flags.
inline constexpr uint8_t layout_left = 1, layout_right = 2, layout_centre_highlight = 8;

}  // namespace game::widgets
