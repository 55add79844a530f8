/*
 * Checks the game's bzero, memcpy, strlen and strchr by running them on small areas of emulated
 * memory and reading the bytes back. Each test lays out its own buffers, so no state passes
 * between them beyond the fixture's memory. The cases centre on unaligned starts, zero and
 * negative counts, overlapping copies and the bytes just outside the range.
 */
#include "kit.h"
#include "libs/memory/memory.h"

namespace {

using LibMemoryTest = kit::RdramTest;

TEST_F(LibMemoryTest, BzeroClearsExactlyCountBytes) {
    struct Case {
        uint32_t offset;
        int32_t count;
    };
    for (const Case c : {Case{1, 11}, Case{1, 45}, Case{0, 64}, Case{3, 12}, Case{2, 0}, Case{2, -4}}) {
        const uint32_t area = kit::alloc(96);
        for (uint32_t i = 0; i < 96; i++) kit::w8(area + i, 0xCC);
        kit::call(game::bzero, area + c.offset, c.count);
        for (int32_t i = 0; i < 96; i++) {
            // The arithmetic is signed so that a count of -4 gives an empty range and every byte
            // must keep 0xCC.
            const bool inside = i >= static_cast<int32_t>(c.offset) && i < static_cast<int32_t>(c.offset) + c.count;
            EXPECT_EQ(kit::r8(area + i), inside ? 0 : 0xCC) << c.offset << "+" << c.count << " byte " << i;
        }
    }
}

TEST_F(LibMemoryTest, MemcpyCopiesForwardByteByByte) {
    const uint32_t p = kit::alloc_string("abcdefgh");
    // The destination starts one byte after the source, so each step reads the byte just written
    // and 'a' spreads over four places.
    EXPECT_EQ(kit::call(game::memcpy, p + 1, p, 4).u32(), p + 1);
    EXPECT_EQ(kit::read_string(p), "aaaaafgh");  // the first byte repeats
    const uint32_t q = kit::alloc_string("xyz");
    EXPECT_EQ(kit::call(game::memcpy, q, p, 0).u32(), q);
    EXPECT_EQ(kit::read_string(q), "xyz");
    const uint32_t r = kit::alloc(8);
    kit::call(game::memcpy, r, kit::alloc_string("hello"), 6);
    EXPECT_EQ(kit::read_string(r), "hello");
}

TEST_F(LibMemoryTest, StrlenAndStrchr) {
    const uint32_t s = kit::alloc_string("abc");
    EXPECT_EQ(kit::call(game::strlen, s).u32(), 3u);
    EXPECT_EQ(kit::call(game::strlen, kit::alloc_string("")).u32(), 0u);
    EXPECT_EQ(kit::call(game::strchr, s, 'c').u32(), s + 2);
    EXPECT_EQ(kit::call(game::strchr, s, 0x163).u32(), s + 2);  // the low byte of the character
    // The terminator counts as part of the text, so searching for 0 finds it.
    EXPECT_EQ(kit::call(game::strchr, s, 0).u32(), s + 3);
    EXPECT_EQ(kit::call(game::strchr, s, 'd').u32(), 0u);
    // Texts from each byte place of a word, ending at each byte place of a later one, with
    // bytes that are not the end after it.
    for (uint32_t shift = 0; shift < 4; shift++)
        for (uint32_t length = 0; length < 11; length++) {
            const uint32_t at = kit::alloc(24, 4) + shift;
            // The filler bytes are non-zero with the top bit set, so only the byte at index length
            // may end the text.
            for (uint32_t i = 0; i < 20 - shift; i++) kit::w8(at + i, static_cast<uint8_t>(i == length ? 0 : 0x80 + i));
            EXPECT_EQ(kit::call(game::strlen, at).u32(), length) << shift;
        }
}

}  // namespace
