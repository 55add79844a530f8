#pragma once
// Memory and string routines of the console libraries. These names live in namespace game
// and take (rdram, ctx): code in namespace game uses std::memcpy and friends for host memory.
//   routines.cpp   bzero, memcpy, strlen, strchr
#include "recomp/context.h"

namespace game {
GAME_FUNC(bzero);   // (dst, s32 count)
GAME_FUNC(memcpy);  // (dst, src, u32 count) -> dst, forward byte order
GAME_FUNC(strlen);  // (s) -> bytes before the NUL
GAME_FUNC(strchr);  // (s, c) -> address of the first c, or 0
// strlen's answer without its register traffic, for native code standing in for its call.
uint32_t string_length(uint8_t* rdram, uint32_t s);
}  // namespace game
