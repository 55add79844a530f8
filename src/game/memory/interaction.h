#pragma once
// Console addresses of the interaction code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t chose_kind7 = 0x800DA3D8;  // u16: set when a kind-7 object is chosen

// Game data.
inline constexpr uint32_t rise_limit = 0x800CD134;  // f32
inline constexpr uint32_t drop_limit = 0x800CD138;
inline constexpr uint32_t facing_bias = 0x800CD13C;  // f32
inline constexpr uint32_t facing_weight = 0x800CD140;
inline constexpr uint32_t interaction_id_list = 0x800D7A04;  // u32 ids ended by 0xFFFFFFFF

}  // namespace game::mem
