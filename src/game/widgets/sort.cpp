#include "widgets/sort.h"

#include <utility>
#include <vector>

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

// The sort worked out in place: the same steps as the game functions below, each with the
// frame and argument word its call carves from the console stack, the swaps' copies done here
// and the comparisons over the elements' keys. The registers a comparison or a swap leaves
// are set only where something comes to see them (the next step's arguments, a partition's
// answer, the end), since the next comparison or swap sets the same ones again.
class DirectSort {
public:
    DirectSort(uint8_t* rdram, recomp_context* ctx, uint32_t base, uint32_t count, uint32_t size, uint32_t cmp,
               const DirectCompare& direct)
        : rdram_(rdram), ctx_(ctx), base_(base), size_(size), cmp_(cmp), direct_(direct), keys_(count) {
        for (uint32_t i = 0; i < count; i++) keys_[i] = direct_.key(rdram_, element(static_cast<int32_t>(i)));
        // Whole words, and the scratch element and the word naming it apart from every slot:
        // then no swap's copy can reach what another copy reads but the words it passes round.
        const uint64_t first = base, end = first + uint64_t{count} * size, scratch = mem_u32(rdram, mem::scratch);
        const auto outside = [&](uint64_t at, uint64_t n) { return at + n <= first || end <= at; };
        if (((base | size | scratch) & 3u) == 0 && outside(scratch, size) && outside(mem::scratch, 4)) scratch_ = scratch;
    }

    // A step entered as call_range enters it: a five-word call's frame, the comparison's
    // address at sp + 16, the other four in a0..a3.
    template <typename Step>
    void enter(int32_t lo, int32_t hi, Step step) {
        settle();
        StackFrame frame(ctx_, 20);
        mem_u32(rdram_, frame.base() + 16) = cmp_;
        abi::set_args(ctx_, base_, static_cast<uint32_t>(lo), static_cast<uint32_t>(hi), size_);
        step();
    }

    void range(int32_t lo, int32_t hi) {
        const uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
        if (span == 2) {
            order(lo, lo + 1);
            order(lo + 1, lo + 2);
            order(lo, lo + 1);
        } else if (span == 1) {
            order(lo, hi);
        } else if (lo < hi) {
            enter(lo, hi, [&] { partition_random(lo, hi); });
            const int32_t p = static_cast<int32_t>(abi::v0(ctx_));
            if (p < lo || p >= hi) crash_from(rdram_, ctx_, fn::SortRange);
            enter(lo, p, [&] { range(lo, p); });
            enter(p + 1, hi, [&] { range(p + 1, hi); });
        }
    }

    // The registers of the last comparison or swap not yet set.
    void settle() {
        if (last_ == Last::compared) {
            const uint32_t x = element(p_), y = element(q_);
            abi::set_args(ctx_, x, y);
            direct_.settle(rdram_, ctx_, x, y, answer_);
        } else if (last_ == Last::swapped) {
            // As the last of the three memcpy calls leaves them.
            abi::set_args(ctx_, x_, y_, size_);
            abi::ret(ctx_, x_);
        }
        last_ = Last::nothing;
    }

private:
    enum class Last { nothing, compared, swapped };

    uint32_t element(int32_t i) const { return base_ + static_cast<uint32_t>(i) * size_; }

    // Element p against element q, as slots: a swap into q later changes what q holds. Their
    // addresses are worked out only when the registers are settled.
    [[gnu::always_inline]] int32_t answer(uint64_t x, uint64_t y) const {
        const uint32_t hx = static_cast<uint32_t>(x >> 32), hy = static_cast<uint32_t>(y >> 32);
        if (high_words_order_ && hx != hy) return hx < hy ? -1 : 1;
        return direct_.compare(rdram_, x, y);
    }
    [[gnu::always_inline]] int32_t compare(int32_t p, int32_t q) {
        answer_ = answer(keys_[static_cast<uint32_t>(p)], keys_[static_cast<uint32_t>(q)]);
        last_ = Last::compared;
        p_ = p;
        q_ = q;
        return answer_;
    }
    void order(int32_t p, int32_t q) {
        if (compare(p, q) == 1) swap(p, q);
    }

    // memcpy's effect: bytes forward, word by word where that gives the same bytes.
    void copy(uint32_t dst, uint32_t src) {
        const uint32_t n = size_;
        if (((dst | src | n) & 3u) == 0 && (dst == src || dst + n <= src || src + n <= dst)) {
            for (uint32_t i = 0; i < n; i += 4) mem_u32(rdram_, dst + i) = mem_u32(rdram_, src + i);
        } else {
            for (uint32_t i = 0; i < n; i++) recomp::mem_u8(rdram_, dst + i) = recomp::mem_u8(rdram_, src + i);
        }
    }
    [[gnu::always_inline]] void swap(int32_t p, int32_t q) {
        const uint32_t a = element(p), b = element(q), scratch = mem_u32(rdram_, mem::scratch);
        // Two slots are the same or apart; with the scratch element apart from the slots and
        // every word aligned, the three copies come to each word passed round in one go.
        if (scratch == scratch_ && scratch != no_scratch) {
            uint32_t* const s = &mem_u32(rdram_, scratch);
            uint32_t* const x = &mem_u32(rdram_, a);
            uint32_t* const y = &mem_u32(rdram_, b);
            const auto pass = [&](uint32_t i) {
                s[i] = x[i];
                x[i] = y[i];
                y[i] = s[i];
            };
            if (size_ == 8) {
                pass(0);
                pass(1);
            } else {
                for (uint32_t i = 0; i < size_ / 4; i++) pass(i);
            }
        } else {
            copy(scratch, a);
            copy(a, b);
            copy(b, scratch);
        }
        std::swap(keys_[static_cast<uint32_t>(p)], keys_[static_cast<uint32_t>(q)]);
        last_ = Last::swapped;
        x_ = b;
        y_ = scratch;
    }

    void partition_random(int32_t lo, int32_t hi) {
        settle();
        const int32_t pick = static_cast<int32_t>(abi::call(RandomBetween, rdram_, ctx_, mem::generator,
                                                            static_cast<uint32_t>(lo), static_cast<uint32_t>(hi)));
        swap(pick, lo);
        enter(lo, hi, [&] { partition(lo, hi); });
        abi::ret(ctx_, abi::v0(ctx_));
    }

    // Every comparison is against the slot at lo: its key is held here (and taken again after
    // a swap, which may move another element into that slot), and only the last comparison
    // made since the last swap is recorded for the registers. The keys' place and whether their
    // high words carry the order are held in locals, which the comparison's call cannot change,
    // so that the scans need not read them again for every element.
    void partition(int32_t lo, int32_t hi) {
        const uint64_t* const keys = keys_.data();
        const bool high_words = high_words_order_;
        const auto said_of = [&](uint64_t x, uint64_t y) {
            const uint32_t hx = static_cast<uint32_t>(x >> 32), hy = static_cast<uint32_t>(y >> 32);
            if (high_words && hx != hy) return hx < hy ? -1 : 1;
            return direct_.compare(rdram_, x, y);
        };
        int32_t i = lo - 1, j = hi + 1;
        uint64_t pivot = keys[static_cast<uint32_t>(lo)];
        int32_t last = -1, said = 0;  // the last comparison's slot (-1: none since the swap), answer
        for (;;) {
            while (i != hi) {
                i++;
                said = said_of(keys[static_cast<uint32_t>(i)], pivot);
                last = i;
                if (said != -1) break;
            }
            while (j != 0) {
                j--;
                said = said_of(keys[static_cast<uint32_t>(j)], pivot);
                last = j;
                if (said != 1) break;
            }
            if (i >= j) break;
            swap(i, j);
            last = -1;
            pivot = keys[static_cast<uint32_t>(lo)];
        }
        if (last >= 0) {
            answer_ = said;
            last_ = Last::compared;
            p_ = last;
            q_ = lo;
        }
        settle();
        abi::ret(ctx_, static_cast<uint32_t>(j));
    }

    uint8_t* rdram_;
    recomp_context* ctx_;
    uint32_t base_, size_, cmp_;
    const DirectCompare& direct_;
    const bool high_words_order_ = direct_.high_words_order;
    std::vector<uint64_t> keys_;
    Last last_ = Last::nothing;
    // The scratch element's address when the swaps may pass words round (see the constructor).
    static constexpr uint32_t no_scratch = 1;
    uint32_t scratch_ = no_scratch;
    uint32_t x_ = 0, y_ = 0;  // the last swap's
    int32_t p_ = 0, q_ = 0;   // the last comparison's slots
    int32_t answer_ = 0;
};

}  // namespace

void sort_array(uint8_t* rdram, recomp_context* ctx, uint32_t base, uint32_t count, uint32_t size, uint32_t cmp,
                GameFunction native, const DirectCompare& direct) {
    if (!abi::unpatched({SortArray, SortRange, SortPartitionRandom, SortPartition, game::memcpy}) ||
        recomp::get_function(cmp) != native) {
        abi::call(SortArray, rdram, ctx, base, count, size, cmp);
        return;
    }
    abi::set_args(ctx, base, count, size, cmp);
    mem_u32(rdram, mem::scratch) = heap_alloc(rdram, ctx, size, mem::sort_source_tag, 0);
    DirectSort sort(rdram, ctx, base, count, size, cmp, direct);
    if (count != 0) sort.enter(0, static_cast<int32_t>(count - 1), [&] { sort.range(0, static_cast<int32_t>(count - 1)); });
    sort.settle();
    heap_free(rdram, ctx, mem_u32(rdram, mem::scratch), mem::sort_source_tag, 0);
}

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
