/*
 * Checks the game's string comparison, copy, append and case functions on strings placed in game
 * memory. Comparisons return exactly -1, 0 or 1 and follow a rule of their own about where strings
 * end, which the tables pin down. Bounds are signed, and the bounded copy and append differ in
 * what they leave behind when the bound is zero or negative.
 */
#include "kit.h"
#include "util/util.h"

namespace {

using StringsTest = kit::RdramTest;

// The bound is passed to the unbounded functions too, where it must have no effect. Both strings
// are placed anew on each call, so equal text still sits at two addresses.
int32_t cmp(GameFunction f, const std::string& a, const std::string& b, int32_t n = 0) {
    return kit::call(f, kit::alloc_string(a), kit::alloc_string(b), n).s32();
}

TEST_F(StringsTest, ComparisonRule) {
    struct Case {
        const char *a, *b;
        int32_t plain;
    };
    // Ordinary byte order would put "b" after "ax", but here "b" has ended while "ax" goes on,
    // which gives -1. When both end after the differing pair, as in "abd" and "abc", the letters
    // decide.
    const Case cases[] = {
        {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"", "", 0},
        {"", "a", -1},      {"a", "", 1},      {"same", "same", 0},
        // The end tests come before the difference: "b" ends right after the pair b/a.
        {"b", "ax", -1},    {"bx", "a", 1},
        {"\x80", "\x7F", 1},  // bytes are unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(cmp(game::StringCompare, c.a, c.b), c.plain) << c.a << " / " << c.b;
    // One string at one address given twice.
    const uint32_t s = kit::alloc_string("same");
    EXPECT_EQ(kit::call(game::StringCompare, s, s).s32(), 0);
}

// StringCompare has its own loop; a bound past both ends never stops StringCompareN early, so
// the two must agree on every pair of short strings over two letters.
TEST_F(StringsTest, PlainComparisonAgreesWithTheBoundedOneWhenTheBoundIsNeverReached) {
    std::vector<std::string> all = {""};
    // Extends each string shorter than 4 by both letters, while the vector grows under the loop.
    // That yields 1 + 2 + 4 + 8 + 16 = 31 strings, hence the limit, and 961 pairs to compare.
    for (size_t i = 0; i < all.size() && all.size() < 31; i++)
        for (char c : {'a', 'b'})
            if (all[i].size() < 4) all.push_back(all[i] + c);
    for (const std::string& a : all)
        for (const std::string& b : all)
            EXPECT_EQ(cmp(game::StringCompare, a, b), cmp(game::StringCompareN, a, b, 1000)) << a << " / " << b;
}

TEST_F(StringsTest, BoundedAndFoldedComparisons) {
    struct Case {
        GameFunction f;
        const char *a, *b;
        int32_t n, expected;
    };
    // The end tests also come before the bound: "" against "b" gives -1 even with n = 0, whereas
    // "a" against "b" gives 0. In the folded case with n = 4, x sorts before y, although the raw
    // byte of Y is below that of x.
    const Case cases[] = {
        {game::StringCompareN, "abcx", "abcy", 3, 0},   {game::StringCompareN, "abcx", "abcy", 4, -1},
        {game::StringCompareN, "abd", "abc", 2, 0},     {game::StringCompareN, "abd", "abc", 3, 1},
        {game::StringCompareN, "a", "b", 0, 0},         {game::StringCompareN, "", "b", 0, -1},
        {game::StringCompareN, "a", "", -5, 1},         {game::StringCompareN, "", "", 0, 0},
        {game::StringCompareNoCase, "HeLLo", "hello", 0, 0},
        {game::StringCompareNoCase, "[", "{", 0, -1},  // 0x5B and 0x7B are not letters
        {game::StringCompareNoCase, "\xC1", "\xE1", 0, -1},  // nor are bytes above 0x7F
        {game::StringCompareNoCase, "ABC", "abd", 0, -1},
        {game::StringCompareNoCaseN, "ABCx", "abcY", 3, 0},
        {game::StringCompareNoCaseN, "ABCx", "abcY", 4, -1},
        {game::StringCompareNoCaseN, "a", "B", -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cmp(c.f, c.a, c.b, c.n), c.expected) << c.a << " / " << c.b << " n=" << c.n;
}

TEST_F(StringsTest, CopyAndAppend) {
    const uint32_t dst = kit::alloc(32);
    // The filler makes the terminator's place visible: after "abcd" and its zero at offset 4,
    // offset 5 must still hold z.
    kit::write_bytes(dst, "zzzzzzzzzzzzzzzzzzzz", 20);
    EXPECT_EQ(kit::call(game::CopyString, dst, kit::alloc_string("ab")).u32(), dst);
    EXPECT_EQ(kit::read_string(dst), "ab");
    EXPECT_EQ(kit::call(game::AppendString, dst, kit::alloc_string("cd")).u32(), dst);
    EXPECT_EQ(kit::read_string(dst), "abcd");
    EXPECT_EQ(kit::r8(dst + 5), 'z');
}

TEST_F(StringsTest, BoundedCopyAndAppendFillWithZerosUpToN) {
    struct Case {
        GameFunction f;
        const char* src;
        int32_t n;
        std::vector<uint8_t> expected;  // bytes from the write position
    };
    // Exactly n bytes are written when n is positive: a short source is padded with zeros, and one
    // of n or more characters gets no terminator. With n at or below 0 nothing is written, so the
    // copy leaves X in place and the append leaves the old terminator.
    const Case cases[] = {
        {game::func_8008EF58, "ab", 4, {'a', 'b', 0, 0, 'z'}},
        {game::func_8008EF58, "abcdef", 4, {'a', 'b', 'c', 'd', 'z'}},  // no terminator
        {game::func_8008EF58, "ab", 0, {'X'}},
        {game::func_8008EF58, "ab", -3, {'X'}},
        {game::AppendStringN, "ab", 4, {'a', 'b', 0, 0, 'z'}},
        {game::AppendStringN, "abcdef", 3, {'a', 'b', 'c', 'z'}},
        {game::AppendStringN, "", 3, {0, 0, 0, 'z'}},
        {game::AppendStringN, "", -1, {0, 'z'}},
        {game::AppendStringN, "ab", -1, {0, 'z'}},
    };
    for (const Case& c : cases) {
        const uint32_t dst = kit::alloc(16);
        kit::write_bytes(dst, "XYzzzzzzzzzz", 12);
        uint32_t at = dst;
        // An append starts on the old terminator, so its expected bytes are counted from offset 2
        // and not from the start of dst.
        if (c.f == game::AppendStringN) {
            kit::w8(dst + 2, 0);  // dst holds "XY"
            at = dst + 2;
        }
        EXPECT_EQ(kit::call(c.f, dst, kit::alloc_string(c.src), c.n).u32(), dst);
        EXPECT_EQ(kit::read_bytes(at, c.expected.size()), c.expected) << c.src << " n=" << c.n;
    }
}

TEST_F(StringsTest, CaseChangeTouchesOnlyLetters) {
    const uint32_t s = kit::alloc(8);
    // 0x7B is the first byte past the lower-case letters and must stay. 0xE1 would become the
    // letter 0x61 if its top bit were dropped, so it checks that the full byte is tested.
    const uint8_t upper_in[] = {0x61, 0x7B, 0x7A, 0x40, 0xE1, 0};
    kit::write_bytes(s, upper_in, sizeof upper_in);
    EXPECT_EQ(kit::call(game::func_8008F608, s).u32(), s);
    EXPECT_EQ(kit::read_bytes(s, 6), (std::vector<uint8_t>{0x41, 0x7B, 0x5A, 0x40, 0xE1, 0}));
    const uint8_t lower_in[] = {0x41, 0x5B, 0x5A, 0x60, 0xC1, 0};
    kit::write_bytes(s, lower_in, sizeof lower_in);
    EXPECT_EQ(kit::call(game::func_8008F644, s).u32(), s);
    EXPECT_EQ(kit::read_bytes(s, 6), (std::vector<uint8_t>{0x61, 0x5B, 0x7A, 0x60, 0xC1, 0}));
}

}  // namespace
