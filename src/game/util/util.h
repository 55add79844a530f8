#pragma once
// Small game helpers: the string and memory routines of the engine and a few leaf routines
// of the early code band.
//   strings.cpp   comparison rule (plain, bounded, case-folded), copy, append, bounded
//                 append and copy, case change
//   memory.cpp    memset, memmove, memcmp
//   misc.cpp      SetBoxCoords, the id-list test, the map object in front of the player
#include <cstdint>

#include "recomp/context.h"

namespace game {


GAME_FUNC(StringCompare);         // (a, b) -> -1, 0, 1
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

}  // namespace game
