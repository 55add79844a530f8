#pragma once
// Console addresses of the loader code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

// RomLoader at 0x800E4530.
inline constexpr uint32_t loader_record = 0x800E4530;
inline constexpr uint32_t request_buf = 0x800E4534;
inline constexpr uint32_t requests = 0x800E4538;
inline constexpr uint32_t free_requests = 0x800E453C;
inline constexpr uint32_t loader_thread = 0x800E4540;
inline constexpr uint32_t request_q = 0x800E46F0;
inline constexpr uint32_t lock_buf = 0x800E4708;
inline constexpr uint32_t lock_q = 0x800E470C;
inline constexpr uint32_t loader_in_use = 0x800E4724;  // u8

// Game data: the source-file tag of the loader's blocks.
inline constexpr uint32_t loader_tag = 0x800D52D0;

}  // namespace game::mem
