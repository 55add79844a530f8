#pragma once
// Console addresses of the heap code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t heap_record = 0x800E3D90;
inline constexpr uint32_t free_head = 0x800E3D94;
inline constexpr uint32_t free_tail = 0x800E3D98;
inline constexpr uint32_t size = 0x800E3D9C;
inline constexpr uint32_t bytes_used = 0x800E3DA0;
inline constexpr uint32_t bytes_free = 0x800E3DA4;
inline constexpr uint32_t block_count = 0x800E3DA8;
inline constexpr uint32_t used_count = 0x800E3DAC;
inline constexpr uint32_t free_count = 0x800E3DB0;
inline constexpr uint32_t largest_free = 0x800E3DB4;
inline constexpr uint32_t message = 0x800E3DB8;  // 256 bytes
inline constexpr uint32_t largest_stale = 0x800E3EB8;  // byte

// Game data: the failure text format and the source tag of operator new/delete.
inline constexpr uint32_t failure_format = 0x800D5260;
inline constexpr uint32_t new_delete_tag = 0x800D5264;

}  // namespace game::mem
