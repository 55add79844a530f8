#pragma once
// Console addresses of the text code: its global words and tables, and the game data it reads.
#include <cstdint>

namespace game::mem {

inline constexpr uint32_t base_key = 0x800D69B0;  // 16 bytes of game data
inline constexpr uint32_t table_tag = 0x800D5538;
inline constexpr uint32_t main_table_copy = 0x800D79E0;  // the table again (group of text 0)

// Words that receive a text group's address, by the group's first text number.
inline constexpr uint32_t texts_234 = 0x800E0BF4;
inline constexpr uint32_t texts_237 = 0x800E0BF8;
inline constexpr uint32_t texts_294 = 0x800E2FD0;
inline constexpr uint32_t texts_297 = 0x800E2FD4;
inline constexpr uint32_t texts_310 = 0x800E3020;
inline constexpr uint32_t texts_313 = 0x800E3024;
inline constexpr uint32_t texts_318 = 0x800E3028;
inline constexpr uint32_t texts_322 = 0x800E302C;
inline constexpr uint32_t texts_328 = 0x800E3030;
inline constexpr uint32_t texts_335 = 0x800E3034;
inline constexpr uint32_t texts_343 = 0x800E3038;
inline constexpr uint32_t texts_346 = 0x800DA3A0;
inline constexpr uint32_t texts_88 = 0x800E2E94;
inline constexpr uint32_t texts_95 = 0x800E2E90;

}  // namespace game::mem
