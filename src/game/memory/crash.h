#pragma once
// Console addresses of the crash code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t crash_record = 0x800E3270;
inline constexpr uint32_t crash_thread = 0x800E3AB8;
inline constexpr uint32_t crash_queue_buffer = 0x800E3C68;
inline constexpr uint32_t crash_queue = 0x800E3C6C;
inline constexpr uint32_t info = 0x800E3C84;  // crash_info (records/crash.h)
inline constexpr uint32_t callback = 0x800E3D8C;
inline constexpr uint32_t crash_picture = 0x800F0EC0;  // 400 x 300, 16 bits

}  // namespace game::mem
