#pragma once
// Small game helpers: the string and memory routines of the engine and a few leaf routines
// of the early code band.
//   strings.cpp   comparison rule (plain, bounded, case-folded), copy, append, bounded
//                 append and copy, case change
//   memory.cpp    memset, memmove, memcmp
//   misc.cpp      SetBoxCoords, the id-list test, the map object in front of the player
//   bitstream.cpp the bit stream saves are packed with: BitStreamWrite / Read / Skip, the
//                 single-bit routines, SetWordBit
#include <cstdint>

#include "recomp/context.h"

namespace game {


GAME_FUNC(StringCompare);         // (a, b) -> -1, 0, 1
// StringCompare's answer for the strings at a and b, for native code that works a comparison
// out in place (registers untouched).
int32_t string_compare(uint8_t* rdram, uint32_t a, uint32_t b);
GAME_FUNC(StringCompareN);        // (a, b, n)
GAME_FUNC(StringCompareNoCase);   // (a, b)
GAME_FUNC(StringCompareNoCaseN);  // (a, b, n)
GAME_FUNC(CopyString);            // (dst, src) -> dst
GAME_FUNC(AppendString);          // (dst, src) -> dst
GAME_FUNC(AppendStringN);         // (dst, src, n) -> dst
GAME_FUNC(func_8008EF58);         // (dst, src, n) -> dst: bounded copy with zero fill
GAME_FUNC(func_8008F608);         // (s) -> s: upper case in place
GAME_FUNC(func_8008F644);         // (s) -> s: lower case in place
GAME_FUNC(memset);                // (dst, value, n) -> dst
GAME_FUNC(memmove);               // (dst, src, n) -> dst
GAME_FUNC(memcmp);                // (a, b, n) -> -1, 0, 1
GAME_FUNC(SetBoxCoords);          // (widget, s16 left, s16 top, s16 right, s16 bottom)
GAME_FUNC(func_80004C90);         // (u16 id) -> 1 when listed
GAME_FUNC(func_80004480);         // (u32* out) -> object kind or 0xFFFF

// The bit stream: a cursor {u32 base, u32 bit position}. The host helper every stream starts
// with sets base = a1, bit position 0.
void bit_stream_init(uint8_t* rdram, uint32_t stream, uint32_t base);

GAME_FUNC(BitStreamWrite);  // (cursor, u32 value, u32 n)
GAME_FUNC(BitStreamRead);   // (cursor, u32 n) -> u32
GAME_FUNC(BitStreamSkip);   // (cursor, s32 n) -> new position
GAME_FUNC(func_80002804);   // (u32 value, u32 bit) -> 0/1
GAME_FUNC(func_80002810);   // (u8* base, u32 bit) -> 0/1
GAME_FUNC(func_8000282C);   // (u8* base, u32 bit, u32 v)
GAME_FUNC(SetWordBit);      // (u32* word, u32 index, u32 bit)

}  // namespace game
