// The one float-to-integer rule of game code: truncation toward zero in range; NaN,
// infinities and anything outside the target's range give the integer indefinite value.
#include <gtest/gtest.h>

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

}  // namespace
