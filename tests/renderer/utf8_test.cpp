/*
 * Converts UTF-8 to wide strings and checks the results, the exception for malformed bytes, and
 * the separate exception for input whose length doesn't fit an int.
 */
#include <gtest/gtest.h>

#include "common/utf8.h"
#include "platform/memory.h"

namespace {

using Prism::utf8ToWide;

TEST(Utf8ToWide, ConvertsEveryByte) {
    EXPECT_EQ(utf8ToWide("abc"), L"abc");
    EXPECT_EQ(utf8ToWide(""), L"");
    // The length is passed explicitly, so the zero byte is converted like any other instead of
    // ending the text.
    EXPECT_EQ(utf8ToWide(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
    // Sequences of two, three and four bytes each become one wide character. This needs a wchar_t
    // of 32 bits, since 0x1F600 doesn't fit in 16.
    EXPECT_EQ(utf8ToWide("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), (std::wstring{L'\u00E9', L'\u20AC', static_cast<wchar_t>(0x1F600)}));
    EXPECT_EQ(utf8ToWide("\xF4\x8F\xBF\xBF"), std::wstring(1, static_cast<wchar_t>(0x10FFFF)));
}

TEST(Utf8ToWide, InvalidSequencesThrow) {
    for (const char* bad : {"\x80",              // lone continuation byte
                            "a\xC3",             // cut off
                            "\xE2\x82",          // cut off
                            "\xC0\xAF",          // overlong
                            "\xE0\x80\xAF",      // overlong
                            "\xED\xA0\x80",      // surrogate
                            "\xF4\x90\x80\x80",  // above U+10FFFF
                            "\xFF", "\xC3\x28"}) {
        try {
            utf8ToWide(bad);
            ADD_FAILURE() << "no exception for " << ::testing::PrintToString(std::string(bad));
        } catch (const Prism::win32::Utf8ConversionException& e) {
            EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence found in input string.");
            EXPECT_EQ(e.errorCode(), 1113u);
        }
    }
}

TEST(Utf8ToWide, TooLongInputIsAnOverflow) {
    // Address space only: the length is refused before a byte is read.
    constexpr std::size_t size = 0x80000000u;
    void* space = platform::reserve_memory(size);
    ASSERT_NE(space, nullptr);
    try {
        utf8ToWide(std::string_view(static_cast<const char*>(space), size));
        ADD_FAILURE() << "no exception";
    } catch (const std::overflow_error& e) {
        EXPECT_STREQ(e.what(), "Input string too long: size_t-length doesn't fit into int.");
    }
    // Reached after the expected exception too, as it is caught above.
    platform::release_memory(space, size);
}

}  // namespace
