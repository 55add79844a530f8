// Floats made unsigned words as the game's code does it: truncation toward zero, values from
// 2^31 up losing 2^31 first and getting bit 31 back, and NaN, the infinities and what is out
// of range giving the indefinite value 0x80000000 of the shared conversions.
#include <gtest/gtest.h>

#include <limits>

#include "memory/prelude.h"

namespace {

TEST(UnsignedFloatTest, WordsFromFloatsAndDoubles) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        uint32_t word;
    };
    for (const Case c : {Case{0.0, 0}, Case{255.9, 255}, Case{-1.5, 0xFFFFFFFFu}, Case{2147483520.0, 0x7FFFFF80u},
                         Case{2147483648.0, 0x80000000u}, Case{3000000000.0, 3000000000u},
                         Case{4294967040.0, 0xFFFFFF00u},
                         Case{8589934592.0, 0x80000000u},  // 2^33 - 2^31 is out of range: indefinite, bit 31 kept
                         Case{nan, 0x80000000u}, Case{inf, 0x80000000u}, Case{-inf, 0x80000000u}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(game::to_unsigned(static_cast<float>(c.value)), c.word);
        EXPECT_EQ(game::to_unsigned(c.value), c.word);
    }
    // The byte is the word's low 8 bits: 3e9 - 2^31 = 852516352 = 0x32D05E00, bit 31 set again.
    EXPECT_EQ(game::to_unsigned_byte(3000000000.0f), 0x00u);
    EXPECT_EQ(game::to_unsigned_byte(2147483904.0f), 0x00u);   // 2^31 + 256
    EXPECT_EQ(game::to_unsigned_byte(200.75f), 200u);
}

}  // namespace
