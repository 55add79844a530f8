// The game's array sort over records in console memory, with a recording comparison double.
#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "heap/heap.h"
#include "kit.h"
#include "recorder.h"
#include "libs/memory/memory.h"
#include "widgets/sort.h"
#include "memory/memory.h"

namespace {

constexpr uint32_t kCmpAt = 0x80FF0400;
constexpr uint32_t kMemcpyAt = 0x800C35EC;
constexpr uint32_t kSortRange = 0x800B3978;
constexpr uint32_t kHeapStart = 0x80200000, kHeapSize = 0x10000;

// Records of 8 bytes: a key word and an id word.
class SortTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        kit::call(game::HeapInit, kHeapStart, kHeapSize);
        rec_ = std::make_unique<kit::Recorder>();
        // Answers sign(key a - key b) times `scale_`, or `fixed_` when set.
        rec_->at(kCmpAt, "cmp", 2, [this](uint8_t*, recomp_context* ctx) {
            if (fixed_) return static_cast<uint32_t>(*fixed_);
            const uint32_t a = kit::r32(kit::arg_u32(ctx, 0)), b = kit::r32(kit::arg_u32(ctx, 1));
            return static_cast<uint32_t>(a < b ? -scale_ : a > b ? scale_ : 0);
        });
        // The console's memcpy, counted (a swap is three of them).
        rec_->at(kMemcpyAt, "memcpy", 3, [](uint8_t*, recomp_context* ctx) {
            const uint32_t dst = kit::arg_u32(ctx, 0), src = kit::arg_u32(ctx, 1), n = kit::arg_u32(ctx, 2);
            for (uint32_t i = 0; i < n; i++) kit::w8(dst + i, kit::r8(src + i));
            return dst;
        });
    }
    void TearDown() override {
        rec_.reset();
        kit::RdramTest::TearDown();
    }

    uint32_t place(const std::vector<uint32_t>& keys) {
        const uint32_t base = kit::alloc(8 * static_cast<uint32_t>(keys.size()) + 8);
        for (uint32_t i = 0; i < keys.size(); i++) {
            kit::w32(base + 8 * i, keys[i]);
            kit::w32(base + 8 * i + 4, i);
        }
        return base;
    }
    static std::vector<uint32_t> keys(uint32_t base, uint32_t n) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(kit::r32(base + 8 * i));
        return out;
    }
    void sort(uint32_t base, uint32_t count, uint32_t size = 8) {
        kit::call(game::SortArray, base, count, size, kCmpAt);
    }
    std::size_t compares() const { return rec_->calls_of("cmp").size(); }
    std::size_t swaps() const { return rec_->calls_of("memcpy").size() / 3; }

    std::unique_ptr<kit::Recorder> rec_;
    int32_t scale_ = 1;
    std::optional<int32_t> fixed_;
};

TEST_F(SortTest, SmallArraysCompareAndSwapAsFew) {
    constexpr uint32_t A = 1, B = 2, C = 3;
    const struct {
        const char* what;
        std::vector<uint32_t> in, out;
        int32_t scale;
        std::size_t compares, swaps;
    } cases[] = {
        {"one element", {B}, {B}, 1, 0, 0},
        {"(B, A)", {B, A}, {A, B}, 1, 1, 1},
        {"(A, B)", {A, B}, {A, B}, 1, 1, 0},
        {"(C, B, A)", {C, B, A}, {A, B, C}, 1, 3, 3},
        {"(A, B, C)", {A, B, C}, {A, B, C}, 1, 3, 0},
        {"(B, C, A)", {B, C, A}, {A, B, C}, 1, 3, 2},
        {"2 is not 1: (B, A) stays", {B, A}, {B, A}, 2, 1, 0},
        {"-5 is not -1 either", {C, B, A}, {C, B, A}, 5, 3, 0},
    };
    for (const auto& c : cases) {
        rec_->clear();
        scale_ = c.scale;
        const uint32_t base = place(c.in);
        sort(base, static_cast<uint32_t>(c.in.size()));
        EXPECT_EQ(keys(base, static_cast<uint32_t>(c.in.size())), c.out) << c.what;
        EXPECT_EQ(compares(), c.compares) << c.what;
        EXPECT_EQ(swaps(), c.swaps) << c.what;
    }
    // The comparison gets the element addresses in array order.
    rec_->clear();
    scale_ = 1;
    const uint32_t base = place({B, A});
    sort(base, 2);
    EXPECT_EQ(rec_->calls_of("cmp").at(0).args, (std::vector<uint32_t>{base, base + 8}));
}

TEST_F(SortTest, ScratchElementComesFromTheHeapAndGoesBack) {
    const uint32_t used = kit::r32(game::mem::bytes_used), blocks = kit::r32(game::mem::used_count);
    for (uint32_t count : {0u, 5u}) {
        rec_->clear();
        kit::w32(game::mem::scratch, 0);
        const uint32_t base = place({5, 4, 3, 2, 1});
        sort(base, count, 8);
        const uint32_t scratch = kit::r32(game::mem::scratch);
        EXPECT_GE(scratch, kHeapStart) << count;  // the word keeps the released block
        EXPECT_LT(scratch, kHeapStart + kHeapSize) << count;
        EXPECT_EQ(kit::r32(game::mem::bytes_used), used) << count;
        EXPECT_EQ(kit::r32(game::mem::used_count), blocks) << count;
        if (count == 0) {
            EXPECT_EQ(compares(), 0u);
            EXPECT_EQ(keys(base, 5), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
        }
    }
}

TEST_F(SortTest, ThousandRecordsWithManyEqualKeysEndSortedByKey) {
    std::mt19937 rng(125);
    std::vector<uint32_t> in(1000);
    for (uint32_t& k : in) k = rng() % 12;
    const uint32_t base = place(in);
    const uint32_t generator = kit::r32(game::mem::generator);
    sort(base, 1000);
    std::vector<uint32_t> expected = in;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys(base, 1000), expected);
    // Every record is still there once: the ids are a permutation, each with its own key.
    std::vector<bool> seen(1000);
    for (uint32_t i = 0; i < 1000; i++) {
        const uint32_t id = kit::r32(base + 8 * i + 4);
        ASSERT_LT(id, 1000u);
        EXPECT_FALSE(seen[id]);
        seen[id] = true;
        EXPECT_EQ(kit::r32(base + 8 * i), in[id]);
    }
    EXPECT_NE(kit::r32(game::mem::generator), generator);  // the pivots came from the sort's own generator
    EXPECT_LT(compares(), 40000u);
}

TEST_F(SortTest, PartitionComparesWithTheSlotAtLoNotACopy) {
    // (B, A, C): the first swap moves A into the pivot slot, and later comparisons see A there.
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    rec_->at(kCmpAt, "cmp", 2, [&](uint8_t*, recomp_context* ctx) {
        const uint32_t a = kit::r32(kit::arg_u32(ctx, 0)), b = kit::r32(kit::arg_u32(ctx, 1));
        seen.emplace_back(a, b);
        return static_cast<uint32_t>(a < b ? -1 : a > b ? 1 : 0);
    });
    const uint32_t base = place({2, 1, 3});
    kit::w32(game::mem::scratch, kit::alloc(8));  // what SortArray provides
    const kit::CallResult r = kit::call_with(game::SortPartition, {base, 0, 2, 8, kCmpAt});
    EXPECT_EQ(r.s32(), 0);
    EXPECT_EQ(keys(base, 3), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}, {3, 2}, {1, 2}, {2, 1}, {1, 1}}));
}

TEST_F(SortTest, ComparisonThatNeverSplitsStopsInTheCrashCheck) {
    for (int32_t answer : {-1, 1}) {
        fixed_ = answer;
        const uint32_t base = place({4, 3, 2, 1, 0, 9});
        EXPECT_EQ(kit::crashed([&] { sort(base, 6); }), kSortRange) << answer;
    }
}

// sort_array: the sort worked out in place with a native comparison must leave console memory
// (the records, the scratch element, the heap, the console stack below sp) and the registers
// exactly as SortArray calling the comparison does. The comparison reads a 16-bit key and
// answers 2 instead of 1 for two odd keys, which the sort takes as "neither".
constexpr uint32_t kKeyCmpAt = 0x80FF0500;
int32_t key_answer(uint8_t* rdram, uint32_t x, uint32_t y) {
    const uint32_t a = recomp::mem_u16(rdram, x), b = recomp::mem_u16(rdram, y);
    if (a < b) return -1;
    if (a == b) return 0;
    return (a & b & 1u) != 0 ? 2 : 1;
}
void key_compare(uint8_t* rdram, recomp_context* ctx) {
    recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(key_answer(rdram, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1))));
}
int g_direct_calls = 0;
std::optional<int32_t> g_direct_fixed;
const game::DirectCompare direct_key_compare{
    [](uint8_t* rdram, uint32_t element) -> uint64_t { return recomp::mem_u16(rdram, element); },
    [](uint8_t*, uint64_t x, uint64_t y) {
        g_direct_calls++;
        if (g_direct_fixed) return *g_direct_fixed;
        return x < y ? -1 : x == y ? 0 : (x & y & 1u) != 0 ? 2 : 1;
    },
    [](uint8_t*, recomp_context* ctx, uint32_t, uint32_t, int32_t answer) {
        recomp::set_gpr32(ctx, reg::v0, static_cast<uint32_t>(answer));
    },
};
// sort_array called with SortArray's arguments, the key comparison as the native one.
void sort_array_entry(uint8_t* rdram, recomp_context* ctx) {
    game::sort_array(rdram, ctx, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1), kit::arg_u32(ctx, 2), kit::arg_u32(ctx, 3),
                     key_compare, direct_key_compare);
}
// A comparison whose order starts with the keys' top twelve bits: keys that differ there are
// ordered by them alone; the rest as key_compare (odd pairs answering 2). Its direct form
// carries those bits in the key's high word and lets the sort settle differing ones itself.
constexpr uint32_t kCoarseCmpAt = 0x80FF0580;
void coarse_compare(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t a = recomp::mem_u16(rdram, kit::arg_u32(ctx, 0)) >> 4, b = recomp::mem_u16(rdram, kit::arg_u32(ctx, 1)) >> 4;
    if (a == b) return key_compare(rdram, ctx);
    recomp::set_gpr32(ctx, reg::v0, a < b ? ~0u : 1u);
}
const game::DirectCompare direct_coarse_compare{
    [](uint8_t* rdram, uint32_t element) -> uint64_t {
        const uint64_t k = recomp::mem_u16(rdram, element);
        return (k >> 4) << 32 | k;
    },
    [](uint8_t*, uint64_t x, uint64_t y) {
        g_direct_calls++;
        const uint32_t a = static_cast<uint32_t>(x), b = static_cast<uint32_t>(y);
        if ((a >> 4) != (b >> 4)) return a < b ? -1 : 1;
        return a < b ? -1 : a == b ? 0 : (a & b & 1u) != 0 ? 2 : 1;
    },
    direct_key_compare.settle,
    true,
};
void sort_array_coarse_entry(uint8_t* rdram, recomp_context* ctx) {
    game::sort_array(rdram, ctx, kit::arg_u32(ctx, 0), kit::arg_u32(ctx, 1), kit::arg_u32(ctx, 2), kit::arg_u32(ctx, 3),
                     coarse_compare, direct_coarse_compare);
}

class DirectSortTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        kit::load_game_functions();
        kit::call(game::HeapInit, kHeapStart, kHeapSize);
        doubles_.at(kKeyCmpAt, key_compare);
        doubles_.at(kCoarseCmpAt, coarse_compare);
        g_direct_calls = 0;
        g_direct_fixed.reset();
    }
    // Records of `size` bytes, each a 16-bit key then its index in the remaining bytes.
    uint32_t place(const std::vector<uint16_t>& keys, uint32_t size) {
        const uint32_t base = kit::alloc(size * static_cast<uint32_t>(keys.size()) + 8);
        for (uint32_t i = 0; i < keys.size(); i++) {
            kit::w16(base + size * i, keys[i]);
            for (uint32_t k = 2; k < size; k++) kit::w8(base + size * i + k, static_cast<uint8_t>(i * 7 + k));
        }
        return base;
    }
    // The game's memory, the fixture records and the console stack, as host bytes.
    static std::vector<uint8_t> memory() {
        std::vector<uint8_t> out(kit::rdram(), kit::rdram() + kGameBytes);
        const uint8_t* fixture = kit::rdram() + recomp::rdram_offset(kit::fixture_base);
        out.insert(out.end(), fixture, fixture + kFixtureBytes);
        const uint8_t* stack = kit::rdram() + recomp::rdram_offset(kit::stack_top - kStackBytes);
        out.insert(out.end(), stack, stack + kStackBytes);
        return out;
    }
    static void put_back(const std::vector<uint8_t>& m) {
        std::copy(m.begin(), m.begin() + kGameBytes, kit::rdram());
        std::copy(m.begin() + kGameBytes, m.begin() + kGameBytes + kFixtureBytes,
                  kit::rdram() + recomp::rdram_offset(kit::fixture_base));
        std::copy(m.begin() + kGameBytes + kFixtureBytes, m.end(),
                  kit::rdram() + recomp::rdram_offset(kit::stack_top - kStackBytes));
    }
    static constexpr uint32_t kGameBytes = 0x800000, kFixtureBytes = 0x10000, kStackBytes = 0x10000;
};

TEST_F(DirectSortTest, InPlaceSortLeavesMemoryAndRegistersAsTheCalls) {
    std::mt19937 rng(31);
    std::vector<uint16_t> many(61), even_odd(40), wide(150), descending(70), one_sixteen(50);
    for (uint16_t& k : many) k = static_cast<uint16_t>(rng() % 9);
    for (uint16_t& k : even_odd) k = static_cast<uint16_t>(rng() % 4000);
    for (uint16_t& k : wide) k = static_cast<uint16_t>(rng() % 65536);
    for (uint32_t i = 0; i < descending.size(); i++) descending[i] = static_cast<uint16_t>(4000 - 37 * i - i % 3);
    for (uint16_t& k : one_sixteen) k = static_cast<uint16_t>(0x120 + rng() % 16);
    const struct {
        const char* what;
        std::vector<uint16_t> keys;
        uint32_t size;
    } cases[] = {
        {"nothing to sort", {}, 8},
        {"one record", {5}, 8},
        {"two, reversed", {9, 3}, 8},
        {"three, two odd keys that never swap", {7, 5, 2}, 8},
        {"four", {4, 1, 3, 2}, 8},
        {"61 with many equal keys", many, 8},
        {"40 records of 12 bytes", even_odd, 12},
        {"40 records of 6 bytes, copied byte by byte", even_odd, 6},
        {"sorted already", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8},
        {"keys across and within sixteens", {17, 33, 16, 31, 15, 0, 47, 35, 19, 33, 1, 63, 49, 17}, 8},
        // Long runs that the top bits alone settle, both ways, up to the array's ends.
        {"150 keys over the whole range", wide, 8},
        {"70 descending, a few within one sixteen", descending, 8},
        {"keys at both ends of the range", {65535, 0, 65534, 1, 65535, 0, 40000, 65520, 15}, 8},
        {"50 keys all within one sixteen", one_sixteen, 8},
    };
    // Each comparison as the plain sort calls it and in place; the coarse one's direct form
    // settles keys of differing top bits without its compare.
    const struct {
        const char* what;
        uint32_t cmp;
        void (*entry)(uint8_t*, recomp_context*);
    } comparisons[] = {{"key", kKeyCmpAt, sort_array_entry}, {"coarse", kCoarseCmpAt, sort_array_coarse_entry}};
    for (const auto& cmp : comparisons)
        for (const auto& c : cases) {
            const uint32_t n = static_cast<uint32_t>(c.keys.size());
            const uint32_t base = place(c.keys, c.size);
            const std::vector<uint8_t> before = memory();
            kit::call(game::SortArray, base, n, c.size, cmp.cmp);
            const recomp_context called = kit::last_context();
            const std::vector<uint8_t> after_call = memory();
            put_back(before);
            g_direct_calls = 0;
            kit::call(cmp.entry, base, n, c.size, cmp.cmp);
            const recomp_context direct = kit::last_context();
            if (cmp.entry == sort_array_entry) {
                EXPECT_EQ(g_direct_calls > 0, n > 1) << c.what;  // the fast path did run
            }
            EXPECT_TRUE(memory() == after_call) << cmp.what << ": " << c.what;
            for (int r = 0; r < 32; r++) EXPECT_EQ(direct.gpr[r], called.gpr[r]) << cmp.what << ": " << c.what << " register " << r;
        }
}

TEST_F(DirectSortTest, PatchedStepsOrAnotherComparisonTakeTheCalls) {
    static int copies = 0, other_calls = 0;
    const auto run = [&](const char* what, uint32_t cmp) {
        copies = 0;
        other_calls = 0;
        g_direct_calls = 0;
        const uint32_t base = place({6, 2, 4, 0}, 8);
        kit::call(sort_array_entry, base, 4u, 8u, cmp);
        EXPECT_EQ(g_direct_calls, 0) << what;
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::r16(base + 8 * i), 2 * i) << what;
    };
    // The comparison's address maps to another function than the native one vouched for.
    constexpr uint32_t kOtherCmpAt = 0x80FF0600;
    doubles_.at(kOtherCmpAt, [](uint8_t* rdram, recomp_context* ctx) {
        other_calls++;
        key_compare(rdram, ctx);
    });
    run("another comparison", kOtherCmpAt);
    EXPECT_GT(other_calls, 0);
    // A patched memcpy: the swaps reach it.
    doubles_.replace(game::memcpy, [](uint8_t* rdram, recomp_context* ctx) {
        copies++;
        const uint32_t dst = kit::arg_u32(ctx, 0), src = kit::arg_u32(ctx, 1), n = kit::arg_u32(ctx, 2);
        for (uint32_t i = 0; i < n; i++) recomp::mem_u8(rdram, dst + i) = recomp::mem_u8(rdram, src + i);
        recomp::set_gpr32(ctx, reg::v0, dst);
    });
    run("memcpy patched", kKeyCmpAt);
    EXPECT_GT(copies, 0);
}

TEST_F(DirectSortTest, InPlaceComparisonThatNeverSplitsStopsInTheCrashCheck) {
    for (int32_t answer : {-1, 1}) {
        g_direct_fixed = answer;
        const uint32_t base = place({4, 3, 2, 1, 0, 9}, 8);
        EXPECT_EQ(kit::crashed([&] { kit::call(sort_array_entry, base, 6u, 8u, kKeyCmpAt); }), kSortRange) << answer;
    }
}

}  // namespace
