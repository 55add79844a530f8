#include "widgets/sort.h"

#include "memory/prelude.h"
#include "crash/crash.h"
#include "heap/heap.h"
#include "libs/memory/memory.h"
#include "random/random.h"
#include "recomp/sections.h"
#include "memory/memory.h"

namespace game {

using recomp::mem_u32;

namespace {

// The arguments every step of the sort passes on: base, lo, hi, size, comparison.
struct Range {
    uint32_t base;
    int32_t lo, hi;
    uint32_t size, cmp;
};

Range range_args(uint8_t* rdram, recomp_context* ctx) {
    return {abi::a0(ctx), static_cast<int32_t>(abi::a1(ctx)), static_cast<int32_t>(abi::a2(ctx)), abi::a3(ctx),
            abi::arg(rdram, ctx, 4)};
}

int32_t call_range(uint8_t* rdram, recomp_context* ctx, GameFunction f, const Range& r, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(call_game(rdram, ctx, f,
        {r.base, static_cast<uint32_t>(lo), static_cast<uint32_t>(hi), r.size, r.cmp}));
}

uint32_t element(const Range& r, int32_t i) { return r.base + static_cast<uint32_t>(i) * r.size; }

// Swaps two elements through the running sort's scratch element.
void swap(uint8_t* rdram, recomp_context* ctx, const Range& r, int32_t p, int32_t q) {
    const uint32_t a = element(r, p), b = element(r, q);
    abi::call(game::memcpy, rdram, ctx, mem_u32(rdram, mem::scratch), a, r.size);
    abi::call(game::memcpy, rdram, ctx, a, b, r.size);
    abi::call(game::memcpy, rdram, ctx, b, mem_u32(rdram, mem::scratch), r.size);
}

// Orders elements p and q when the comparison says p belongs after q.
void order(uint8_t* rdram, recomp_context* ctx, GameFunction cmp, const Range& r, int32_t p, int32_t q) {
    if (static_cast<int32_t>(abi::call(cmp, rdram, ctx, element(r, p), element(r, q))) == 1) swap(rdram, ctx, r, p, q);
}

}  // namespace

GAME_FUNC(SortArray) {
    const uint32_t base = abi::a0(ctx), count = abi::a1(ctx), size = abi::a2(ctx), cmp = abi::a3(ctx);
    mem_u32(rdram, mem::scratch) = heap_alloc(rdram, ctx, size, mem::sort_source_tag, 0);
    if (count != 0) call_game(rdram, ctx, SortRange, {base, 0, count - 1, size, cmp});
    heap_free(rdram, ctx, mem_u32(rdram, mem::scratch), mem::sort_source_tag, 0);
}

GAME_FUNC(SortRange) {
    const Range r = range_args(rdram, ctx);
    // Lengths by wrapping arithmetic: lo and hi are indices, never near the ends of the range.
    const uint32_t span = static_cast<uint32_t>(r.hi) - static_cast<uint32_t>(r.lo);
    if (span == 2) {
        const GameFunction cmp = recomp::get_function(r.cmp);
        order(rdram, ctx, cmp, r, r.lo, r.lo + 1);
        order(rdram, ctx, cmp, r, r.lo + 1, r.lo + 2);
        order(rdram, ctx, cmp, r, r.lo, r.lo + 1);
    } else if (span == 1) {
        order(rdram, ctx, recomp::get_function(r.cmp), r, r.lo, r.hi);
    } else if (r.lo < r.hi) {
        const int32_t p = call_range(rdram, ctx, SortPartitionRandom, r, r.lo, r.hi);
        // A comparison that breaks its contract (never 0 for an element against itself) can
        // split off nothing; recursing on the same range would never end.
        if (p < r.lo || p >= r.hi) crash_from(rdram, ctx, fn::SortRange);
        call_range(rdram, ctx, SortRange, r, r.lo, p);
        call_range(rdram, ctx, SortRange, r, p + 1, r.hi);
    }
}

GAME_FUNC(SortPartitionRandom) {
    const Range r = range_args(rdram, ctx);
    const int32_t pick = static_cast<int32_t>(abi::call(RandomBetween, rdram, ctx, mem::generator,
                                                        static_cast<uint32_t>(r.lo), static_cast<uint32_t>(r.hi)));
    swap(rdram, ctx, r, pick, r.lo);
    abi::ret(ctx, static_cast<uint32_t>(call_range(rdram, ctx, SortPartition, r, r.lo, r.hi)));
}

// Hoare's partition around the slot at lo. The slot, not a copy of its first value, is the
// pivot: once a swap moves another element into it, later comparisons see that one.
GAME_FUNC(SortPartition) {
    const Range r = range_args(rdram, ctx);
    const GameFunction cmp = recomp::get_function(r.cmp);
    const uint32_t pivot = element(r, r.lo);
    const auto compare = [&](int32_t i) {
        return static_cast<int32_t>(abi::call(cmp, rdram, ctx, element(r, i), pivot));
    };
    int32_t i = r.lo - 1, j = r.hi + 1;
    for (;;) {
        while (i != r.hi) {
            i++;
            if (compare(i) != -1) break;
        }
        while (j != 0) {
            j--;
            if (compare(j) != 1) break;
        }
        if (i >= j) break;
        swap(rdram, ctx, r, i, j);
    }
    abi::ret(ctx, static_cast<uint32_t>(j));
}

}  // namespace game
