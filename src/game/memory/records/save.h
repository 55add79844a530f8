#pragma once
// Record layouts of the save: the save buffer and its sections, the in-memory snapshot (its
// address in the word mem::hud_ws_buffer), the SaveLayout that points at each section, and the
// header and chart sections. Field offsets and sizes.
#include <cstdint>

namespace game::mem {

// The full save buffer (7168 bytes; the edition keeps one at mem::save_buffer): byte offsets
// of its sections.
namespace save_block {
inline constexpr uint32_t size = 7168;
inline constexpr uint32_t header = 0;       // the header section (save_header), 64 bytes
inline constexpr uint32_t position = 64;    // the world position: a copy of the entry MapPoint
inline constexpr uint32_t flags = 128;      // the stored game flags, one bit each
inline constexpr uint32_t picture = 768;    // the save picture, 64 x 32 pixels of 16 bits
inline constexpr uint32_t pieces = 4864;    // the map pieces, one bit each
inline constexpr uint32_t stream = 4928;    // the main state stream
inline constexpr uint32_t chart = 6912;     // the map-object chart (save_chart)
inline constexpr uint32_t checksum = 7164;  // word: the sealing CRC plus 8
inline constexpr uint32_t stream_bits = 15872;  // the state stream section, in bits
}  // namespace save_block

// The snapshot (3072 bytes): the save's sections without picture and checksum. Header,
// position and flags lie where they lie in the full save.
namespace save_snapshot {
inline constexpr uint32_t size = 3072;
inline constexpr uint32_t pieces = 768, stream = 832, chart = 2816;
}  // namespace save_snapshot

// SaveLayout (32 bytes, on the caller's stack): eight words, console addresses into the buffer.
namespace save_layout {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t start = 0x00, header = 0x04, position = 0x08, flags = 0x0C;
inline constexpr uint32_t stream = 0x10, picture = 0x14, pieces = 0x18, chart = 0x1C;
}  // namespace save_layout

// Header section: the clock's every-mode ticks, the members' ids, the leader's name.
namespace save_header {
inline constexpr uint32_t ticks = 0;        // word: mem::world_clock::counter
inline constexpr uint32_t ids = 4;          // 4 x u16: the members' ids, 0 for an empty slot
inline constexpr uint32_t name = 12;        // the leader's name, NUL-ended
inline constexpr uint32_t name_limit = 52;  // bytes of the name with its NUL
}  // namespace save_header

// Map-object chart section: count, order, records.
namespace save_chart {
inline constexpr uint32_t count = 0;     // u8: the chart count
inline constexpr uint32_t order = 1;     // 19 bytes: the chart order
inline constexpr uint32_t records = 20;  // the 19 chart records of 12 bytes
inline constexpr uint32_t records_size = 228;
}  // namespace save_chart

// A bit stream cursor (8 bytes): the save's streams are written and read through one.
namespace bit_stream {
inline constexpr uint32_t size = 8;
inline constexpr uint32_t base = 0x0;      // word: the stream's first byte
inline constexpr uint32_t position = 0x4;  // u32: the next bit
}  // namespace bit_stream

}  // namespace game::mem
