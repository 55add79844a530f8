#pragma once
#include "recomp/context.h"

// Runtime replacements of console operating-system calls that live beside the memory rules,
// and the shared bodies the code table uses for calls this system does not need.
namespace game {
GAME_FUNC(osGetMemSize_recomp);   // v0 = 0x800000 (8 MiB)
GAME_FUNC(recomp_empty_body);     // does nothing
GAME_FUNC(recomp_return_zero);    // v0 = 0
GAME_FUNC(recomp_return_eleven);  // v0 = 11
}  // namespace game
