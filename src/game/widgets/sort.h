#pragma once
// The game's general array sort: a quicksort with a random pivot over records of any size
// in console memory, ordered by a comparison function of game code (-1 before, 1 after;
// every other answer means neither).
//   sort.cpp   SortArray, SortRange, the random-pivot partition and the partition itself
#include <cstdint>

#include "recomp/context.h"

namespace game {


GAME_FUNC(SortArray);            // (base, u32 count, u32 size, cmp)
GAME_FUNC(SortRange);            // (base, s32 lo, s32 hi, u32 size, sp+16 cmp), lo and hi inclusive
GAME_FUNC(SortPartitionRandom);  // (base, s32 lo, s32 hi, u32 size, sp+16 cmp) -> split index
GAME_FUNC(SortPartition);        // (base, s32 lo, s32 hi, u32 size, sp+16 cmp) -> split index

}  // namespace game
