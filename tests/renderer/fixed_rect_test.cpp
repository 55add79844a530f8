/*
 * Tests rectangles held as integers in quarter pixels, the float helpers used for their bounds,
 * and the conversion of 16.16 fixed-point matrices to floats. The rectangle cases fix how
 * reversed, empty and touching rectangles behave when merged, intersected or rounded. The matrix
 * cases write halfwords into emulated memory, convert them and compare each element with a value
 * worked out separately.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "common/fixed_rect.h"
#include "kit.h"

namespace Prism {
// Has to stay in the namespace of FixedRect, because gtest finds PrintTo by argument-dependent
// lookup; elsewhere failures would print raw bytes.
void PrintTo(const FixedRect& r, std::ostream* os) {
    *os << "(" << r.ulx << ", " << r.uly << ", " << r.lrx << ", " << r.lry << ")";
}
}  // namespace Prism

namespace {

using Prism::FixedRect;

TEST(FixedRect, NullEmptyAndReset) {
    FixedRect reset;
    // The reset value is reversed as far as possible, with upper left at the largest integer and
    // lower right at the smallest, so any minimum or maximum taken with it returns the other
    // operand.
    EXPECT_EQ(reset, FixedRect(0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN));
    EXPECT_EQ(FixedRect::resetValue(), reset);
    struct Case {
        FixedRect r;
        bool null, empty;
    };
    // Null means an edge pair is reversed; empty also covers equal edges. So {8, 0, 8, 8} is empty
    // but not null, while {9, 0, 8, 8} is both.
    for (const Case& c : {Case{reset, true, true}, Case{{0, 0, 4, 4}, false, false}, Case{{8, 0, 8, 8}, false, true},
                          Case{{0, 8, 8, 8}, false, true}, Case{{9, 0, 8, 8}, true, true}, Case{{0, 9, 8, 8}, true, true}}) {
        EXPECT_EQ(c.r.isNull(), c.null) << ::testing::PrintToString(c.r);
        EXPECT_EQ(c.r.isEmpty(), c.empty) << ::testing::PrintToString(c.r);
    }
    FixedRect r(1, 2, 3, 4);
    r.reset();
    EXPECT_EQ(r, reset);
}

TEST(FixedRect, MergeHasResetAsIdentity) {
    FixedRect a;
    a.merge({0, 0, 4, 4});
    EXPECT_EQ(a, FixedRect(0, 0, 4, 4));
    FixedRect b(0, 0, 4, 4);
    b.merge(FixedRect());
    EXPECT_EQ(b, FixedRect(0, 0, 4, 4));
    b.merge({-8, 2, 2, 12});
    // Each edge is chosen on its own: left min(0, -8) = -8, top min(0, 2) = 0, right max(4, 2) =
    // 4, bottom max(4, 12) = 12.
    EXPECT_EQ(b, FixedRect(-8, 0, 4, 12));
}

TEST(FixedRect, Intersection) {
    FixedRect touching = FixedRect(0, 0, 8, 8).intersection({8, 0, 16, 8});
    // Left is max(0, 8) and right is min(8, 16), both 8. A shared edge therefore leaves a
    // zero-width result that is empty without being null.
    EXPECT_EQ(touching, FixedRect(8, 0, 8, 8));
    EXPECT_TRUE(touching.isEmpty());
    EXPECT_FALSE(touching.isNull());
    EXPECT_EQ(FixedRect(0, 0, 8, 8).intersection(FixedRect()), FixedRect());
    EXPECT_EQ(FixedRect().intersection({0, 0, 8, 8}), FixedRect());
    EXPECT_EQ(FixedRect(0, 0, 16, 16).intersection({4, -4, 20, 8}), FixedRect(4, 0, 16, 8));
    // Disjoint rectangles give a reversed (null) result rather than a made-up one.
    EXPECT_TRUE(FixedRect(0, 0, 4, 4).intersection({8, 8, 12, 12}).isNull());
}

TEST(FixedRect, WholePixelEdges) {
    // In quarter pixels these edges are 1.25, -0.25, 1.75 and 2. The flag picks rounding up (true)
    // or down (false), so left gives 2 or 1, and width(false, true) is 2 - 1 = 1.
    FixedRect r(5, -1, 7, 8);
    EXPECT_EQ(r.left(true), 2);
    EXPECT_EQ(r.left(false), 1);
    EXPECT_EQ(r.top(false), -1);  // arithmetic shift
    EXPECT_EQ(r.top(true), 0);
    EXPECT_EQ(r.right(true), 2);
    EXPECT_EQ(r.bottom(true), 2);
    EXPECT_EQ(r.width(false, true), 1);
    EXPECT_EQ(r.height(false, true), 3);
    // Adding 3 before the shift would overflow a 32-bit integer here; the right answer is 2^31 /
    // 4.
    EXPECT_EQ(FixedRect(0, 0, INT32_MAX, 0).right(true), 0x20000000);  // no overflow at the top
}

TEST(FixedRect, ContainsAndFullyContains) {
    FixedRect r(0, 0, 8, 8);
    // The lower right edges count as inside, unlike in a half-open rectangle.
    EXPECT_TRUE(r.contains(8, 8));
    EXPECT_TRUE(r.contains(0, 0));
    EXPECT_FALSE(r.contains(9, 0));
    EXPECT_FALSE(r.contains(0, -1));
    EXPECT_FALSE(FixedRect().contains(0, 0));
    // This point meets the reset rectangle's left and bottom limits; the other two still reject
    // it.
    EXPECT_FALSE(FixedRect().contains(INT32_MAX, INT32_MIN));
    EXPECT_TRUE(r.fullyContains({0, 0, 8, 8}));
    EXPECT_TRUE(r.fullyContains({2, 2, 4, 4}));
    EXPECT_FALSE(r.fullyContains({2, 2, 12, 4}));
    // Only edges are compared: 4 and 4 are not below 0, and 0 and 0 are not above 8, so a reversed
    // rectangle passes. Callers that care have to test isNull themselves.
    EXPECT_TRUE(r.fullyContains(FixedRect(4, 4, 0, 0)));  // no null test
}

// The inline truncation every triangle's bounds go through is the library's trunc to the bit:
// signed zeros, fractions on both sides, the edges of exactness (2^23) and of int32, huge
// values, infinities and NaNs; ceilOf and roundToInt32 built on it agree with ceil and lround.
TEST(FixedRect, InlineTruncationMatchesTheLibrary) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0.49999997f is there for rounding: adding 0.5f to it gives exactly 1.0f in float arithmetic,
    // so a plain "add half and truncate" would return 1 instead of 0.
    const float values[] = {0.0f, -0.0f, 0.5f, -0.5f, 0.49999997f, -0.49999997f, 1.0f, -1.0f, 1.5f, -1.5f, 2.5f, -2.5f,
                            123.75f, -123.75f, 8388607.5f, -8388607.5f, 8388608.0f, -8388608.0f, 8388609.0f,
                            16777217.0f, 2147483520.0f, -2147483648.0f, 2147483648.0f, 3e9f, -3e9f, 1e30f, -1e30f,
                            std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), inf, -inf, nan, -nan};
    for (const float v : values) {
        SCOPED_TRACE(v);
        const float mine = Prism::truncOf(v), library = std::trunc(v);
        if (std::isnan(v)) {
            EXPECT_TRUE(std::isnan(mine));
        } else {
            // Compared as bits because -0.0f == 0.0f would hide a lost sign.
            EXPECT_EQ(std::bit_cast<uint32_t>(mine), std::bit_cast<uint32_t>(library));
        }
        const float ceiling = std::ceil(v);
        if (!std::isnan(v)) {
            EXPECT_EQ(Prism::ceilOf(v), ceiling);
        }
        // Out-of-range values are settled before lround, as converting them to int32_t would not
        // give a usable result: NaN becomes 0 and the rest saturate. Halves go away from zero, so
        // 2.5 gives 3 and -2.5 gives -3.
        const int32_t rounded = std::isnan(v)                ? 0
                                : v >= 2147483648.0f          ? INT32_MAX
                                : v < -2147483648.0f          ? INT32_MIN
                                                              : static_cast<int32_t>(std::lround(v));
        EXPECT_EQ(Prism::roundToInt32(v), rounded);
    }
}

TEST(FixedRect, ScaledRoundsOutward) {
    // Scaled edges snap outward to whole pixels, that is to multiples of 4: 1 * 2 = 2 goes down to
    // 0 and 7 * 2 = 14 goes up to 16. In the last case -5 goes to -8, away from zero, as the upper
    // left always rounds down.
    EXPECT_EQ(FixedRect(1, 1, 7, 7).scaled(2.0f, 2.0f), FixedRect(0, 0, 16, 16));
    EXPECT_EQ(FixedRect(4, 8, 12, 16).scaled(1.5f, 0.5f), FixedRect(4, 4, 20, 8));
    EXPECT_EQ(FixedRect(-5, 0, 4, 4).scaled(1.0f, 1.0f), FixedRect(-8, 0, 4, 4));
}

class FixedMatrix : public kit::RdramTest {};

TEST_F(FixedMatrix, ConvertsTheConsoleLayout) {
    // Integer halfwords then fraction halfwords, console order, planted at a console address.
    uint32_t m = kit::alloc(64);
    for (uint32_t i = 0; i < 16; i++) {
        // Element 5 gets integer part -3 and fraction 0x5000, which is 5/16, and so must convert
        // to -2.6875. The fraction is added even when the integer part is negative.
        kit::w16(m + i * 2, static_cast<uint16_t>(static_cast<int16_t>(i) - 8));
        kit::w16(m + 32 + i * 2, static_cast<uint16_t>(i * 0x1000));
    }
    float out[4][4];
    Prism::convertFixedMatrix(rdram_ + recomp::rdram_offset(m), out);
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column++) {
            uint32_t i = row * 4 + column;
            float expected = static_cast<float>(static_cast<int32_t>(i) - 8) + static_cast<float>(i) / 16.0f;
            EXPECT_EQ(out[row][column], expected) << row << "," << column;
        }
    }
}

TEST_F(FixedMatrix, ConvertsEveryWordAsTheElementByElementForm) {
    // Whole 32-bit range, with values past 2^24 that round when they become floats.
    uint32_t m = kit::alloc(64);
    // A fixed seed makes each run test the same words, so a reported round and element can be
    // reproduced.
    uint32_t seed = 99;
    for (uint32_t round = 0; round < 200; round++) {
        for (uint32_t i = 0; i < 32; i++) {
            seed = seed * 1664525u + 1013904223u;
            kit::w16(m + i * 2, static_cast<uint16_t>(seed >> 16));
        }
        float out[4][4];
        Prism::convertFixedMatrix(rdram_ + recomp::rdram_offset(m), out);
        for (uint32_t i = 0; i < 16; i++) {
            const uint32_t bits = uint32_t{kit::r16(m + i * 2)} << 16 | kit::r16(m + 32 + i * 2);
            // Rounding happens only in the conversion from integer to float; multiplying by a
            // power of two is exact here. That is why the results can be compared bit for bit.
            const float expected = static_cast<float>(static_cast<int32_t>(bits)) * (1.0f / 65536.0f);
            ASSERT_EQ(std::bit_cast<uint32_t>(out[i / 4][i % 4]), std::bit_cast<uint32_t>(expected)) << round << ": " << i;
        }
    }
}

TEST(FixedMatrixElements, ReplaceIntegerOrFraction) {
    float m[4][4] = {};
    m[1][2] = 1.5f;
    // The fraction 0.5 is kept and the integer part becomes 2. Replacing the fraction with 0x4000
    // further down keeps the 1 and adds 0.25.
    Prism::setMatrixInteger(m, 1, 2, 2);
    EXPECT_EQ(m[1][2], 2.5f);
    m[1][2] = 1.5f;
    Prism::setMatrixFraction(m, 1, 2, 0x4000);
    EXPECT_EQ(m[1][2], 1.25f);
    m[3][3] = -1.5f;  // 0xFFFE8000: integer -2, fraction 0.5
    Prism::setMatrixInteger(m, 3, 3, 0x0003);
    EXPECT_EQ(m[3][3], 3.5f);
    // 0xFFFF is read as signed -1, and with the kept fraction 0.5 that gives -0.5.
    Prism::setMatrixInteger(m, 3, 3, 0xFFFF);
    EXPECT_EQ(m[3][3], -0.5f);
    EXPECT_EQ(m[0][0], 0.0f);
}

}  // namespace
