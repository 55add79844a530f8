#pragma once
// The grid's and the scroll pane's records (GridData and ScrollPaneData, 20 bytes each at the
// class-data word) and their game data.
#include <cstdint>

namespace game::widgets {

namespace gd {
inline constexpr uint32_t entries = 0x00, capacity = 0x04, cursor = 0x06;  // u32, u16, u16
inline constexpr uint32_t row_gap = 0x08, columns = 0x0A, count = 0x0C;    // u16 each
inline constexpr uint32_t row_offset = 0x10;                              // s16, added to every row's y
inline constexpr uint32_t size = 20;
}  // namespace gd

namespace pd {
inline constexpr uint32_t step = 0x00, field_01 = 0x01;                        // u8 pixels per update; u8
inline constexpr uint32_t second_now = 0x02, scroll = 0x04;                    // s16 animated values now
inline constexpr uint32_t second_target = 0x06, scroll_target = 0x08;          // s16 their targets
inline constexpr uint32_t entries = 0x0C, capacity = 0x10, cursor = 0x11;      // u32, u8, u8
inline constexpr uint32_t count = 0x12, gap = 0x13;                            // u8, u8
inline constexpr uint32_t size = 20;
}  // namespace pd

}  // namespace game::widgets
