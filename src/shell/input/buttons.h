/*
 * Gives each button a single bit of its own, so words are built with OR and tested with AND;
 * 0x0080 and 0x0040 belong to no button here, and c_right is the lowest bit.
 */
#pragma once
#include <cstdint>

// The 16-bit button word the game reads for a controller.
namespace morva::input::button {
inline constexpr uint16_t a = 0x8000;
inline constexpr uint16_t b = 0x4000;
inline constexpr uint16_t z = 0x2000;
inline constexpr uint16_t start = 0x1000;
inline constexpr uint16_t d_up = 0x0800;
inline constexpr uint16_t d_down = 0x0400;
inline constexpr uint16_t d_left = 0x0200;
inline constexpr uint16_t d_right = 0x0100;
inline constexpr uint16_t l = 0x0020;
inline constexpr uint16_t r = 0x0010;
inline constexpr uint16_t c_up = 0x0008;
inline constexpr uint16_t c_down = 0x0004;
inline constexpr uint16_t c_left = 0x0002;
inline constexpr uint16_t c_right = 0x0001;
}  // namespace morva::input::button
