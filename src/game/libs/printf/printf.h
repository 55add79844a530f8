#pragma once
// Formatted output of the console's C library.
//   printf.cpp   sprintf, _SprintfCopy, _Printf (format parsing, padding, emission)
//   field.cpp    _Putfld (argument fetch, leading characters), _FmtInteger
//   float.cpp    _FmtFloat, _FloatUnscale, _FloatLayout
//   div.cpp      ldiv, lldiv
// The routines share a field record (`PrintfField`) that lives in _Printf's stack frame.
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace printf_field {
inline constexpr uint32_t value = 0x00;  // s64 or double, high word first
inline constexpr uint32_t text = 0x08;
inline constexpr uint32_t lead = 0x0C;
inline constexpr uint32_t lead_zeros = 0x10;
inline constexpr uint32_t body = 0x14;
inline constexpr uint32_t body_zeros = 0x18;
inline constexpr uint32_t tail = 0x1C;
inline constexpr uint32_t tail_zeros = 0x20;
inline constexpr uint32_t precision = 0x24;
inline constexpr uint32_t width = 0x28;
inline constexpr uint32_t count = 0x2C;
inline constexpr uint32_t flags = 0x30;
inline constexpr uint32_t qualifier = 0x34;
inline constexpr uint32_t size = 0x38;
}  // namespace printf_field

GAME_FUNC(sprintf);        // (buffer, format, ...) -> characters written
GAME_FUNC(_SprintfCopy);   // (dest, src, n) -> dest + n
GAME_FUNC(_Printf);        // (out, state, format, args) -> characters emitted
GAME_FUNC(_Putfld);        // (field, cursor address, conversion, work)
GAME_FUNC(_FmtInteger);    // (field, conversion)
GAME_FUNC(_FmtFloat);      // (field, conversion)
GAME_FUNC(_FloatUnscale);  // (s16* exponent, double* value) -> class
GAME_FUNC(_FloatLayout);   // (field, conversion, digits, s16 nsig, s16 xexp)
GAME_FUNC(ldiv);           // (result, num, den) -> result
GAME_FUNC(lldiv);          // (result, num (a2:a3), den (stack)) -> result

}  // namespace game
