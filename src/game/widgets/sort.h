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

// A comparison function worked out natively, over a key read once from each element before
// the sort moves anything (the key travels with its element's bytes). The comparison may read
// only the element's own bytes and memory the sort does not write. compare gives its answer
// for two keys; settle leaves the registers as its call for the elements at x and y leaves
// them (on entry a0..a3 hold x, y, 0, 0, as the sort's call sets them). With
// high_words_order set, two keys whose high words differ are answered by those words' order
// (-1 below, 1 above) without `compare`: the key then carries the comparison's order there.
struct DirectCompare {
    uint64_t (*key)(uint8_t* rdram, uint32_t element);
    int32_t (*compare)(uint8_t* rdram, uint64_t x, uint64_t y);
    void (*settle)(uint8_t* rdram, recomp_context* ctx, uint32_t x, uint32_t y, int32_t answer);
    bool high_words_order = false;
};

// SortArray(base, count, size, cmp) as a call makes it, console memory and registers alike. While
// the sort's own functions and memcpy run as built and `cmp` maps to `native`, the steps are
// worked out in place and each comparison through `direct`; otherwise SortArray is called. The
// caller vouches that `direct` does what `native` does (native and its callees unpatched).
void sort_array(uint8_t* rdram, recomp_context* ctx, uint32_t base, uint32_t count, uint32_t size, uint32_t cmp,
                GameFunction native, const DirectCompare& direct);

}  // namespace game
