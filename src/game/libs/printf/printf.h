#pragma once
// Formatted output of the console's C library.
//   printf.cpp   sprintf, _SprintfCopy, _Printf (format parsing, padding, emission)
//   field.cpp    _Putfld (argument fetch, leading characters), _FmtInteger
//   float.cpp    _FmtFloat, _FloatUnscale, _FloatLayout
//   div.cpp      ldiv, lldiv
// The routines share a field record (mem::printf_field) that lives in _Printf's stack frame.
#include <cstdint>

#include "memory/records/libs.h"
#include "recomp/context.h"

namespace game {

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

namespace printf_digits {
// The digits of v for an integer conversion ('o', 'x', 'X' or decimal) as _FmtInteger makes
// them, from the console's digit tables, into the end of out[24]; gives their count.
int32_t integer_digits(uint8_t* rdram, uint8_t conv, uint64_t v, int32_t precision, uint8_t* out);
}  // namespace printf_digits

}  // namespace game
