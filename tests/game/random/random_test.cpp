/*
 * Checks a 32-bit linear congruential generator, whose state is one word in game memory, and the
 * integer, float and vector draws built on it. The tests seed that word, call a game routine and
 * compare the result; many also compare the state left behind, which shows how many draws were
 * taken. Where a test needs a chosen raw value, it works backwards and seeds the state that leads
 * to it. The float routines read constants from game memory, so these have to be planted before
 * the call.
 */
#include <cmath>
#include <vector>

#include "kit.h"
#include "random/random.h"
#include "memory/memory.h"

namespace {

namespace r = game::random;

// Steps the generator backwards: the state whose next value is `next`.
uint32_t state_before(uint32_t next) {
    // The multiplier is odd, so 1 is already its inverse modulo 2. Each round doubles the number
    // of correct low bits, 2, 4, 8, 16, 32, so five rounds cover the whole word.
    uint32_t inverse = 1;  // Newton's iteration for the multiplier's inverse modulo 2^32
    for (int i = 0; i < 5; i++) inverse *= 2 - r::multiplier * inverse;
    // Undoes next = state * multiplier + increment; unsigned wrap-around keeps this exact.
    return (next - r::increment) * inverse;
}

class RandomTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        state_ = kit::alloc(4);
        // The bias is 2^32, added when a raw value reads as negative, and the scale is 2^-32,
        // which brings the result into the unit range.
        kit::wf64(game::mem::unsigned_bias, 4294967296.0);
        kit::wf32(game::mem::unit_scale, 1.0f / 4294967296.0f);
    }
    void seed(uint32_t s) { kit::call(game::SeedRandom, state_, s); }
    uint32_t state() const { return kit::r32(state_); }
    uint32_t state_ = 0;
};

TEST_F(RandomTest, SeedAndStepGiveTheGeneratorsSequence) {
    seed(0);
    // From state 0 only the increment is left: 0x3C6EF35F is 1013904223.
    EXPECT_EQ(kit::call(game::func_80093198, state_).u32(), 0x3C6EF35Fu);
    seed(1);
    EXPECT_EQ(kit::call(game::func_80093198, state_).u32(), 1015568748u);
    EXPECT_EQ(state(), 1015568748u);

    EXPECT_EQ(kit::call(game::SeedRandom, state_, 0x03DBB6CDu).u32(), 1u);
    EXPECT_EQ(state(), 0x03DBB6CDu);
    // The first draws after the main thread's fixed seed.
    const uint32_t expected[] = {0x03DBB6CDu * 1664525u + 1013904223u,
                                 (0x03DBB6CDu * 1664525u + 1013904223u) * 1664525u + 1013904223u};
    for (uint32_t e : expected) EXPECT_EQ(kit::call(game::func_80093198, state_).u32(), e);
}

TEST_F(RandomTest, UnsignedDrawsInRanges) {
    seed(42);
    EXPECT_EQ(kit::call(game::RandomBelow, state_, 0).u32(), 0u);
    EXPECT_EQ(state(), 42u);  // n = 0 takes no draw
    EXPECT_EQ(kit::call(game::RandomBelow, state_, 1).u32(), 0u);
    EXPECT_EQ(state(), 42u * 1664525u + 1013904223u);  // n = 1 still draws
    // The result is the high word of the 64-bit product next * n, so it stays below n: a raw value
    // of 0x80000000 with n = 10 gives 5. The state is read before the call because the draw
    // replaces it.
    for (uint32_t n : {2u, 10u, 1000u, 0x80000000u, 0xFFFFFFFFu}) {
        const uint32_t next = state() * 1664525u + 1013904223u;
        EXPECT_EQ(kit::call(game::RandomBelow, state_, n).u32(),
                  static_cast<uint32_t>((static_cast<uint64_t>(next) * n) >> 32));
    }
    for (int i = 0; i < 200; i++) {
        const uint32_t before = state();
        const uint32_t x = kit::call(game::RandomBetweenUnsigned, state_, 7, 3).u32();
        // Going back to the same state gives both calls the same raw value, so equal results show
        // that the order of the bounds does not matter. Both bounds are inclusive.
        seed(before);
        EXPECT_EQ(kit::call(game::RandomBetweenUnsigned, state_, 3, 7).u32(), x);
        EXPECT_GE(x, 3u);
        EXPECT_LE(x, 7u);
    }
    const uint32_t before = state();
    // The number of values from 0 to 0xFFFFFFFF is 2^32, which wraps to 0 in 32 bits; the answer
    // is the low bound and no draw is taken. Equal bounds take none either.
    EXPECT_EQ(kit::call(game::RandomBetweenUnsigned, state_, 0, 0xFFFFFFFFu).u32(), 0u);
    EXPECT_EQ(kit::call(game::RandomBetweenUnsigned, state_, 9, 9).u32(), 9u);
    EXPECT_EQ(state(), before);
}

TEST_F(RandomTest, SignedDrawsInRanges) {
    seed(7);
    EXPECT_EQ(kit::call(game::RandomBelowSigned, state_, 0).s32(), 0);
    EXPECT_EQ(state(), 7u);
    // A bound of 1 or -1 can only give 0, yet the state still moves on.
    for (int32_t n : {1, -1}) {
        const uint32_t before = state();
        EXPECT_EQ(kit::call(game::RandomBelowSigned, state_, n).s32(), 0);
        EXPECT_NE(state(), before);
    }
    // A negative bound mirrors the range, so -10 gives -9 to 0. The seed is fixed, so whether 500
    // draws reach both ends is the same in each run.
    bool saw_low = false, saw_high = false;
    for (int i = 0; i < 500; i++) {
        const int32_t x = kit::call(game::RandomBelowSigned, state_, -10).s32();
        EXPECT_GE(x, -9);
        EXPECT_LE(x, 0);
        saw_low |= x == -9, saw_high |= x == 0;
    }
    EXPECT_TRUE(saw_low && saw_high);
    for (int i = 0; i < 200; i++) {
        const uint32_t before = state();
        const int32_t x = kit::call(game::RandomBetween, state_, 3, -2).s32();
        seed(before);
        EXPECT_EQ(kit::call(game::RandomBetween, state_, -2, 3).s32(), x);
        EXPECT_GE(x, -2);
        EXPECT_LE(x, 3);
    }
    const uint32_t before = state();
    EXPECT_EQ(kit::call(game::RandomBetween, state_, 5, 5).s32(), 5);
    // The bounds come in reverse order and span all 2^32 values, so the low bound is returned
    // without a draw, as in the unsigned case.
    EXPECT_EQ(kit::call(game::RandomBetween, state_, INT32_MAX, INT32_MIN).s32(), INT32_MIN);
    EXPECT_EQ(state(), before);
}

TEST_F(RandomTest, UnitFloatReadsItsConstantsFromGameData) {
    // The routine steps the state before using it, so the seed must be the state before the wanted
    // value; 0x40000000 / 2^32 is 0.25.
    seed(state_before(0x40000000u));
    EXPECT_EQ(kit::call(game::RandomUnitFloat, state_).f0, 0.25f);
    seed(state_before(0xC0000000u));  // reads negative: the planted bias makes it unsigned
    EXPECT_EQ(kit::call(game::RandomUnitFloat, state_).f0, 0.75f);
    // With a scale of 1 the biased value shows directly: -1073741824 + 4294967296 = 3221225472.
    // With the bias at 0 as well, the signed reading remains.
    kit::wf32(game::mem::unit_scale, 1.0f);
    seed(state_before(0xC0000000u));
    EXPECT_EQ(kit::call(game::RandomUnitFloat, state_).f0, 3221225472.0f);
    kit::wf64(game::mem::unsigned_bias, 0.0);
    seed(state_before(0xC0000000u));
    EXPECT_EQ(kit::call(game::RandomUnitFloat, state_).f0, -1073741824.0f);
}

TEST_F(RandomTest, ScaledAndBetweenFloats) {
    seed(state_before(0x40000000u));
    EXPECT_EQ(kit::call(game::RandomFloatScaled, state_, 8.0f).f0, 2.0f);
    const uint32_t before = state();
    EXPECT_EQ(kit::call(game::RandomFloatScaled, state_, -0.0f).f0, 0.0f);
    // Negative zero compares equal to 0.0f, so the sign has to be read from the result register,
    // before another call replaces the context.
    EXPECT_TRUE(std::signbit(kit::last_context().fpr[0].fl));
    EXPECT_EQ(kit::call(game::RandomFloatBetween, state_, 2.5f, 2.5f).f0, 2.5f);
    EXPECT_EQ(state(), before);

    seed(state_before(0x40000000u));
    EXPECT_EQ(kit::call(game::RandomFloatBetween, state_, 10.0f, 2.0f).f0, 4.0f);  // 8 x 0.25 + 2
    seed(state_before(0x40000000u));
    EXPECT_EQ(kit::call(game::RandomFloatBetween, state_, 2.0f, 10.0f).f0, 4.0f);
}

// The vector routines are other code: doubles record what they are given.
std::vector<std::string> g_calls;
float g_scale = 0;
GAME_FUNC(Normalize2) { g_calls.push_back("normalize2"); }
GAME_FUNC(Normalize3) { g_calls.push_back("normalize3"); }
GAME_FUNC(Normalize4) { g_calls.push_back("normalize4"); }
// The factor arrives as a raw argument word, so its bits are copied into the float rather than
// converted as an integer.
GAME_FUNC(Scale) {
    g_calls.push_back("scale");
    const uint32_t w = kit::arg_u32(ctx, 1);
    std::memcpy(&g_scale, &w, 4);
}

TEST_F(RandomTest, DirectionsDrawEachComponentThenNormaliseAndScale) {
    // The doubles leave the vector untouched, so the components can be checked as they were drawn,
    // before normalising and scaling.
    doubles_.at(game::fn::Vec2Normalize, Normalize2);
    doubles_.at(game::fn::Vec3Normalize, Normalize3);
    doubles_.at(game::fn::Vec4Normalize, Normalize4);
    doubles_.at(game::fn::Vec2Scale, Scale);
    doubles_.at(game::fn::Vec3Scale, Scale);
    doubles_.at(game::fn::Vec4Scale, Scale);
    struct Case {
        GameFunction f;
        int n;
        // Addresses of the constants each routine reads: the bounds of a component and the
        // replacement for a first component of 0.
        uint32_t low, high, nonzero;
        const char* normalize;
    };
    const Case cases[] = {
        {game::RandomDirection, 2, game::mem::dir2_low, game::mem::dir2_high, game::mem::dir2_nonzero, "normalize2"},
        {game::RandomDirection3, 3, game::mem::dir3_low, game::mem::dir3_high, game::mem::dir3_nonzero, "normalize3"},
        {game::func_80093650, 4, game::mem::dir4_low, game::mem::dir4_high, game::mem::dir4_nonzero, "normalize4"},
    };
    for (const Case& c : cases) {
        kit::wf32(c.low, -1.0f);
        kit::wf32(c.high, 1.0f);
        kit::wf32(c.nonzero, 0.125f);
        const uint32_t v = kit::alloc(16);
        // First draw gives 0.5 of the span, so the first component is 0 and gets replaced.
        const uint32_t first = state_before(0x80000000u);
        seed(first);
        g_calls.clear();
        kit::call(c.f, state_, v, 3.0f);
        EXPECT_EQ(kit::rf32(v), 0.125f) << c.n;
        // Repeats the generator from the value the first draw left, to predict the remaining
        // components as span 2 times the unit value plus the low bound -1.
        uint32_t s = 0x80000000u;
        for (int i = 1; i < c.n; i++) {
            s = s * 1664525u + 1013904223u;
            const float unit = static_cast<float>(static_cast<double>(s)) * (1.0f / 4294967296.0f);
            EXPECT_EQ(kit::rf32(v + 4 * i), 2.0f * unit + -1.0f) << c.n << " component " << i;
        }
        EXPECT_EQ(state(), s) << "one draw per component";
        EXPECT_EQ(g_calls, (std::vector<std::string>{c.normalize, "scale"}));
        EXPECT_EQ(g_scale, 3.0f);
        // The block is 16 bytes, so four components fill it and leave nothing behind them to
        // check.
        if (c.n < 4) {
            EXPECT_EQ(kit::rf32(v + 4 * c.n), 0.0f) << "nothing written past the vector";
        }
    }
}

}  // namespace
