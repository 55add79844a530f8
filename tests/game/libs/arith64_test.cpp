/*
 * Checks the 64-bit division and unsigned remainder routines against the host's own operators and
 * against fixed quotients for the edge cases. Each call's two result registers are joined into one
 * 64-bit value before the comparison. Division by zero ends the process, so those calls run in a
 * forked child whose exit code and output are compared instead.
 */
#include "kit.h"
#include "libs/arith64/arith64.h"

namespace {

using Arith64Test = kit::RdramTest;

// The high word comes back in v0 and the low word in v1. The uint32_t casts keep a sign-extended
// low word from setting bits in the high half.
uint64_t result(const kit::CallResult& r) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(r.v0)) << 32) | static_cast<uint32_t>(r.v1);
}

TEST_F(Arith64Test, UnsignedDivisionAndRemainderMatchNative) {
    const uint64_t values[] = {0,
                               1,
                               2,
                               7,
                               10,
                               0xFFFFFFFFull,
                               0x100000000ull,
                               0x100000001ull,
                               0x123456789ABCDEF0ull,
                               0x8000000000000000ull,
                               0xFFFFFFFFFFFFFFFFull,
                               0x0000000180000000ull};
    for (uint64_t n : values) {
        for (uint64_t d : values) {
            // The native operators are undefined for a zero divisor; the trap test below covers
            // it.
            if (d == 0) continue;
            EXPECT_EQ(result(kit::call(game::__udivdi3, n, d)), n / d) << std::hex << n << " / " << d;
            EXPECT_EQ(result(kit::call(game::__umoddi3, n, d)), n % d) << std::hex << n << " % " << d;
        }
    }
    EXPECT_EQ(result(kit::call(game::__udivdi3, ~0ull, 10ull)), 0x1999999999999999ull);
    EXPECT_EQ(result(kit::call(game::__umoddi3, ~0ull, 10ull)), 5u);
    EXPECT_EQ(result(kit::call(game::__udivdi3, 0x123456789ull, 0x100000000ull)), 1u);  // the high word
    EXPECT_EQ(result(kit::call(game::__umoddi3, 0x0000000500000000ull, 0x0000000600000000ull)), 0x0000000500000000ull);
}

// Dividing by a power of two is a right shift and the remainder the bits shifted out, over
// every shift count (divisors in the high word, the low word, and across both).
TEST_F(Arith64Test, PowerOfTwoDivisorsShiftRight) {
    for (uint64_t n : {0xFEDCBA9876543210ull, 0x8000000000000001ull, 0x00000000FFFFFFFFull}) {
        for (int k = 0; k < 64; k++) {
            const uint64_t d = 1ull << k;
            EXPECT_EQ(result(kit::call(game::__udivdi3, n, d)), n >> k) << k;
            EXPECT_EQ(result(kit::call(game::__umoddi3, n, d)), n & (d - 1)) << k;
            // Signed division is compared with the native quotient because a shift rounds down:
            // 0x8000000000000001 / 2 is 0xC000000000000001, while an arithmetic shift gives
            // 0xC000000000000000.
            EXPECT_EQ(static_cast<int64_t>(result(kit::call(game::__divdi3, n, d))),
                      static_cast<int64_t>(n) / static_cast<int64_t>(d))
                << k;
        }
    }
}

// INT64_MIN / -1 would be 2^63, which does not fit, and the routine wraps back to INT64_MIN. That
// quotient is written out because the native division would overflow.
TEST_F(Arith64Test, SignedDivisionTruncatesTowardZero) {
    struct Case {
        int64_t n, d, q;
    };
    const Case cases[] = {
        {-7, 2, -3},
        {7, -2, -3},
        {-7, -2, 3},
        {7, 2, 3},
        {INT64_MIN, -1, INT64_MIN},
        {INT64_MIN, 1, INT64_MIN},
        {INT64_MIN, 2, INT64_MIN / 2},
        {INT64_MAX, -1, -INT64_MAX},
        {-1, INT64_MIN, 0},
        {0x123456789ABCll, -0x1000ll, 0x123456789ABCll / -0x1000ll},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int64_t>(result(kit::call(game::__divdi3, c.n, c.d))), c.q) << c.n << " / " << c.d;
}

TEST_F(Arith64Test, ZeroDivisorBreaksAtTheRoutinesTrap) {
    struct Case {
        GameFunction f;
        const char* line;
    };
    const Case cases[] = {
        {game::__udivdi3, "Encountered break at original vram 0x800B3DA4\n"},
        {game::__divdi3, "Encountered break at original vram 0x800CA26C\n"},
        {game::__umoddi3, "Encountered break at original vram 0x800CA9A4\n"},
    };
    for (const Case& c : cases) {
        const kit::ChildResult r = kit::run_forked([&] { kit::call(c.f, 12345ull, 0ull); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, c.line);
    }
}

}  // namespace
