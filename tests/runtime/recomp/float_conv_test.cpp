// The one float-to-integer rule of game code: truncation toward zero in range; NaN,
// infinities and anything outside the target's range give the integer indefinite value.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "recomp/float_conv.h"

namespace {

constexpr int32_t kBad32 = INT32_MIN;  // 0x80000000
constexpr int64_t kBad64 = INT64_MIN;  // 0x8000000000000000

TEST(FloatConversionTest, TruncatesInRangeAndGivesIndefiniteOutside) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;  // the single-precision forms take it rounded to float
        int32_t w_s, w_d;
        int64_t l_s, l_d;
    };
    const Case cases[] = {
        {0.0, 0, 0, 0, 0},
        {1.9, 1, 1, 1, 1},
        {-1.9, -1, -1, -1, -1},
        {2147483520.0, 2147483520, 2147483520, 2147483520, 2147483520},  // the largest float below 2^31
        // Rounded to float this is 2^31, out of the 32-bit range; as a double it is in it.
        {2147483647.9, kBad32, 2147483647, 2147483648LL, 2147483647},
        {-2147483648.9, INT32_MIN, INT32_MIN, -2147483648LL, -2147483648LL},  // -2^31 itself is in range
        {-2147483649.0, INT32_MIN, kBad32, -2147483648LL, -2147483649LL},
        {2147483648.0, kBad32, kBad32, 2147483648LL, 2147483648LL},
        {-3e9, kBad32, kBad32, -3000000000LL, -3000000000LL},
        {9223371487098961920.0, kBad32, kBad32, 9223371487098961920LL, 9223371487098961920LL},  // below 2^63
        {9223372036854775808.0, kBad32, kBad32, kBad64, kBad64},
        {-9223372036854775808.0, kBad32, kBad32, INT64_MIN, INT64_MIN},  // -2^63 itself is in range
        {-1e19, kBad32, kBad32, kBad64, kBad64},
        {1e300, kBad32, kBad32, kBad64, kBad64},  // infinite as a float
        {inf, kBad32, kBad32, kBad64, kBad64},
        {-inf, kBad32, kBad32, kBad64, kBad64},
        {std::nan(""), kBad32, kBad32, kBad64, kBad64},
    };
    for (const Case& c : cases) {
        const float f = static_cast<float>(c.value);
        EXPECT_EQ(recomp::trunc_w_s(f), c.w_s) << c.value;
        EXPECT_EQ(recomp::trunc_w_d(c.value), c.w_d) << c.value;
        EXPECT_EQ(recomp::trunc_l_s(f), c.l_s) << c.value;
        EXPECT_EQ(recomp::trunc_l_d(c.value), c.l_d) << c.value;
        // The four-at-once form, the case in every lane among in-range neighbours.
        for (int lane = 0; lane < 4; lane++) {
            float in[4] = {0.5f, -7.9f, 65536.0f, -1.0f};
            in[lane] = f;
            int32_t out[4];
            recomp::trunc_w_s4(in, out);
            for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], recomp::trunc_w_s(in[i])) << c.value << " lane " << lane;
        }
    }
}

// Round (halfway away from zero), ceil, floor and the current rounding mode: each rounds, then
// the same rule holds, so a value that rounds out of range gives the indefinite value too.
TEST(FloatConversionTest, RoundingFormsRoundThenGiveIndefiniteOutside) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;  // single forms take it as a float
        int64_t round, ceil, floor;  // expected 64-bit results; the 32-bit ones where in range
        bool fits32;                  // every 32-bit result in range
    };
    const Case cases[] = {
        {2.5, 3, 3, 2, true},
        {-2.5, -3, -2, -3, true},
        {0.4, 0, 1, 0, true},
        {-0.4, 0, 0, -1, true},
        {1e10, 10000000000LL, 10000000000LL, 10000000000LL, false},
        {-3e9, -3000000000LL, -3000000000LL, -3000000000LL, false},
        {inf, kBad64, kBad64, kBad64, false},
        {std::nan(""), kBad64, kBad64, kBad64, false},
    };
    for (const Case& c : cases) {
        const float f = static_cast<float>(c.value);
        const auto w = [&](int64_t v) { return c.fits32 ? static_cast<int32_t>(v) : kBad32; };
        EXPECT_EQ(recomp::round_w_s(f), w(c.round)) << c.value;
        EXPECT_EQ(recomp::round_w_d(c.value), w(c.round)) << c.value;
        EXPECT_EQ(recomp::ceil_w_s(f), w(c.ceil)) << c.value;
        EXPECT_EQ(recomp::ceil_w_d(c.value), w(c.ceil)) << c.value;
        EXPECT_EQ(recomp::floor_w_s(f), w(c.floor)) << c.value;
        EXPECT_EQ(recomp::floor_w_d(c.value), w(c.floor)) << c.value;
        EXPECT_EQ(recomp::round_l_s(f), c.round) << c.value;
        EXPECT_EQ(recomp::round_l_d(c.value), c.round) << c.value;
        EXPECT_EQ(recomp::ceil_l_s(f), c.ceil) << c.value;
        EXPECT_EQ(recomp::ceil_l_d(c.value), c.ceil) << c.value;
        EXPECT_EQ(recomp::floor_l_s(f), c.floor) << c.value;
        EXPECT_EQ(recomp::floor_l_d(c.value), c.floor) << c.value;
    }
    // Rounding up 2147483647.5 leaves the 32-bit range; down keeps it.
    EXPECT_EQ(recomp::ceil_w_d(2147483647.5), kBad32);
    EXPECT_EQ(recomp::floor_w_d(2147483647.5), 2147483647);
    EXPECT_EQ(recomp::round_w_d(-2147483648.5), kBad32);
}

// The current-mode forms follow the host's rounding mode; 3e9 as a word is indefinite, never
// the low half of a 64-bit result (0xB2D05E00).
TEST(FloatConversionTest, CurrentModeFormsFollowTheRoundingMode) {
    struct Case {
        int mode;
        double value;
        int64_t expected;
    };
    const Case cases[] = {
        {FE_TONEAREST, 2.5, 2},    {FE_TONEAREST, 3.5, 4},     {FE_TONEAREST, -2.5, -2},
        {FE_TOWARDZERO, 2.7, 2},   {FE_TOWARDZERO, -2.7, -2},  {FE_UPWARD, 2.1, 3},
        {FE_UPWARD, -2.9, -2},     {FE_DOWNWARD, 2.9, 2},      {FE_DOWNWARD, -2.1, -3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(std::fesetround(c.mode), 0);
        // Through volatiles, so the compiler cannot round them itself in the default mode.
        volatile double d = c.value;
        volatile float f = static_cast<float>(c.value);
        EXPECT_EQ(recomp::cvt_w_s(f), c.expected) << c.mode << " " << c.value;
        EXPECT_EQ(recomp::cvt_w_d(d), c.expected) << c.mode << " " << c.value;
        EXPECT_EQ(recomp::cvt_l_s(f), c.expected) << c.mode << " " << c.value;
        EXPECT_EQ(recomp::cvt_l_d(d), c.expected) << c.mode << " " << c.value;
    }
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(recomp::cvt_w_s(3e9f), kBad32);
    EXPECT_EQ(recomp::cvt_w_d(-3e9), kBad32);
    EXPECT_EQ(recomp::cvt_l_s(3e9f), 3000000000LL);
    EXPECT_EQ(recomp::cvt_l_d(std::nan("")), kBad64);
    EXPECT_EQ(recomp::cvt_l_d(1e19), kBad64);
}

}  // namespace
