// The game's array sort over records in console memory, with a recording comparison double.
#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "heap/heap.h"
#include "kit.h"
#include "recorder.h"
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

}  // namespace
