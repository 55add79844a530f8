#pragma once
// The game's general array sort: a quicksort with a random pivot over records of any size
// in console memory, ordered by a comparison function of game code (-1 before, 1 after;
// every other answer means neither).
//   sort.cpp   SortArray, SortRange, the random-pivot partition and the partition itself
#include <cstdint>

#include "recomp/context.h"

namespace game {

namespace sort {
inline constexpr uint32_t generator = 0x800E6B60;   // the sort's own RandomBetween record
inline constexpr uint32_t scratch = 0x800E6B64;     // word: the swap buffer of the running sort
inline constexpr uint32_t source_tag = 0x800D65F0;  // game data: the heap tag of the swap buffer
}  // namespace sort

GAME_FUNC(SortArray);            // (base, u32 count, u32 size, cmp)
GAME_FUNC(SortRange);            // (base, s32 lo, s32 hi, u32 size, sp+16 cmp), lo and hi inclusive
GAME_FUNC(SortPartitionRandom);  // (base, s32 lo, s32 hi, u32 size, sp+16 cmp) -> split index
GAME_FUNC(SortPartition);        // (base, s32 lo, s32 hi, u32 size, sp+16 cmp) -> split index

}  // namespace game
