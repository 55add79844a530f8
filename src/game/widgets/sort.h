#pragma once
// The game's general array sort: a quicksort with a random pivot over records of any size
// in console memory, ordered by a comparison function of game code (-1 before, 1 after;
// every other answer means neither).
//   sort.cpp   SortArray, SortRange, the random-pivot partition and the partition itself;
//              sort_array, the same sort worked out in place for a comparison known natively
#include <cstdint>

#include "recomp/context.h"

namespace game {


GAME_FUNC(SortArray);            // (base, u32 count, u32 size, cmp)
GAME_FUNC(SortRange);            // (base, s32 lo, s32 hi, u32 size, sp+16 cmp), lo and hi inclusive
GAME_FUNC(SortPartitionRandom);  // (base, s32 lo, s32 hi, u32 size, sp+16 cmp) -> split index
GAME_FUNC(SortPartition);        // (base, s32 lo, s32 hi, u32 size, sp+16 cmp) -> split index

// A comparison function's effects worked out natively: its answer for the elements at x and y,
// with the registers left as the call leaves them (on entry a0..a3 hold x, y, 0, 0, as the
// sort's call sets them).
using DirectCompare = int32_t (*)(uint8_t* rdram, recomp_context* ctx, uint32_t x, uint32_t y);

// SortArray(base, count, size, cmp) as a call makes it, console memory and registers alike. While
// the sort's own functions and memcpy run as built and `cmp` maps to `native`, the steps are
// worked out in place and each comparison through `direct`; otherwise SortArray is called. The
// caller vouches that `direct` does what `native` does (native and its callees unpatched).
void sort_array(uint8_t* rdram, recomp_context* ctx, uint32_t base, uint32_t count, uint32_t size, uint32_t cmp,
                GameFunction native, DirectCompare direct);

}  // namespace game
