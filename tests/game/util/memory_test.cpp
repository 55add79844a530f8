/*
 * Checks the game's memset, memmove and memcmp against results worked out byte by byte on the
 * host. The counts are signed, and a count of zero or less must do nothing or compare as equal.
 */
#include <cstring>

#include "kit.h"
#include "util/util.h"

namespace {

using MemoryTest = kit::RdramTest;

// Since 7 is odd, values repeat only after 256 bytes, so in a 64-byte area a byte copied from the
// wrong place shows up.
std::vector<uint8_t> pattern(std::size_t n) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

TEST_F(MemoryTest, MemsetWritesExactlyNBytes) {
    for (int32_t n = -1; n <= 17; n++) {
        // The offset of 3 makes the start unaligned and leaves three guard bytes in front; the
        // other 29 hold the filled part and the tail.
        const uint32_t at = kit::alloc(32) + 3;
        // Only the low byte of 0x1A5 may be stored, so the fill is 0xA5.
        EXPECT_EQ(kit::call(game::memset, at, 0x1A5, n).u32(), at);
        const auto bytes = kit::read_bytes(at - 3, 32);
        for (int32_t i = 0; i < 29; i++) EXPECT_EQ(bytes[i + 3], i < n ? 0xA5 : 0) << "n=" << n << " i=" << i;
        EXPECT_EQ(bytes[0] | bytes[1] | bytes[2], 0);
    }
}

// Against a copy through a separate buffer, for overlaps in both directions and every
// n mod 8.
TEST_F(MemoryTest, MemmoveIsCorrectForOverlapsInBothDirections) {
    for (int32_t shift : {-9, -3, -1, 0, 1, 3, 8, 20}) {
        for (int32_t n = 0; n <= 17; n++) {
            const uint32_t area = kit::alloc(64);
            const auto initial = pattern(64);
            kit::write_bytes(area, initial.data(), 64);
            // The source starts at 20 so that the extremes, from 11 up to 40 + 17 = 57, stay
            // inside the 64 bytes.
            const uint32_t src = area + 20, dst = static_cast<uint32_t>(static_cast<int32_t>(src) + shift);
            EXPECT_EQ(kit::call(game::memmove, dst, src, n).u32(), dst);
            std::vector<uint8_t> expected = initial;
            std::vector<uint8_t> tmp(initial.begin() + 20, initial.begin() + 20 + n);
            std::copy(tmp.begin(), tmp.end(), expected.begin() + 20 + shift);
            EXPECT_EQ(kit::read_bytes(area, 64), expected) << "shift " << shift << " n " << n;
        }
    }
    const uint32_t area = kit::alloc(8);
    kit::call(game::memmove, area, area + 4, -4);
    EXPECT_EQ(kit::read_bytes(area, 8), std::vector<uint8_t>(8, 0));
}

TEST_F(MemoryTest, MemcmpGivesTheSignOfTheFirstDifference) {
    const uint32_t a = kit::alloc_string("abcd\x90"), b = kit::alloc_string("abce\x10");
    struct Case {
        uint32_t x, y;
        int32_t n, expected;
    };
    // The strings first differ at index 3, so n = 3 still gives 0. With n = 5 the later pair
    // 0x10/0x90 points the other way and must not override the first. The last case needs unsigned
    // bytes: 0x90 is above 0x10, but would be negative if signed.
    for (const Case c : {Case{a, b, 3, 0}, Case{a, b, 4, -1}, Case{b, a, 5, 1}, Case{a, b, 0, 0}, Case{a, b, -2, 0},
                         Case{a + 4, b + 4, 1, 1}})
        EXPECT_EQ(kit::call(game::memcmp, c.x, c.y, c.n).s32(), c.expected) << c.n;
}

}  // namespace
