/*
 * Drives the bit-stream routines through a cursor of two words: the buffer's address, then the bit
 * position. Calls move that position on, so consecutive writes or reads chain by themselves, while
 * `at` rebuilds the cursor to reach a chosen bit or to go back before reading. Bits are numbered
 * from the low bit of byte 0 upwards, and the expectations look at raw bytes as well as values
 * read back.
 */
#include <random>

#include "kit.h"
#include "save/save.h"

namespace {

class BitStreamTest : public kit::RdramTest {
protected:
    void SetUp() override {
        kit::RdramTest::SetUp();
        buffer_ = kit::alloc(256);
        cursor_ = kit::alloc(8);
        at(0);
    }
    void at(uint32_t position) {
        kit::w32(cursor_, buffer_);
        kit::w32(cursor_ + 4, position);
    }
    void write(uint32_t value, uint32_t n) { kit::call(game::BitStreamWrite, cursor_, value, n); }
    uint32_t read(uint32_t n) { return kit::call(game::BitStreamRead, cursor_, n).u32(); }
    uint32_t position() const { return kit::r32(cursor_ + 4); }
    uint32_t buffer_ = 0, cursor_ = 0;
};

TEST_F(BitStreamTest, FieldsGoLowBitFirstFromAnyPosition) {
    write(5, 3);
    EXPECT_EQ(kit::r8(buffer_), 0x05);
    EXPECT_EQ(position(), 3u);

    at(16), write(0xA, 4);  // bits 16..19
    // 0xA is 1010 in binary, so from bit 6 only bits 7 and 9 are set: byte 0 goes from 0x05 to
    // 0x85 and byte 1 becomes 0x02.
    at(6), write(0xA, 4);
    EXPECT_EQ(kit::r8(buffer_), 0x85);
    EXPECT_EQ(kit::r8(buffer_ + 1), 0x02);
    EXPECT_EQ(position(), 10u);

    // Starting from ones shows that a write also clears bits and doesn't merely OR them in.
    kit::w8(buffer_ + 4, 0xFF);
    at(32), write(0, 8);
    EXPECT_EQ(kit::r8(buffer_ + 4), 0x00);

    at(40), write(0x1234, 0);
    EXPECT_EQ(position(), 40u);
    EXPECT_EQ(kit::r8(buffer_ + 5), 0u);
    EXPECT_EQ(read(0), 0u);
    EXPECT_EQ(position(), 40u);
}

TEST_F(BitStreamTest, EveryWidthReadsBackItsLowBits) {
    const uint32_t value = 0xDEADBEEF;
    for (uint32_t n = 1; n <= 32; n++) {
        for (uint32_t start : {0u, 3u, 13u}) {
            // With ones all round, a write that cleared one bit too many would show in the bit
            // after the field.
            for (int i = 0; i < 16; i++) kit::w32(buffer_ + 4 * i, 0xFFFFFFFF);
            at(start), write(value, n);
            EXPECT_EQ(position(), start + n);
            at(start);
            // Width 32 is taken apart because shifting a 32-bit 1 by 32 is undefined in C++.
            EXPECT_EQ(read(n), n == 32 ? value : value & ((1u << n) - 1)) << n << " at " << start;
            EXPECT_EQ(kit::call(game::func_80002810, buffer_, start + n).u32(), 1u) << "bit after the field kept";
        }
    }
}

TEST_F(BitStreamTest, WidthsAbove32RepeatTheValuesBits) {
    write(0x80000001u, 34);  // bits 32, 33 are bits 0, 1 of the value again
    EXPECT_EQ(kit::r8(buffer_ + 4), 0x01);
    EXPECT_EQ(kit::r8(buffer_ + 3), 0x80);
    kit::w32(buffer_ + 8, 0);
    kit::w8(buffer_ + 8, 0x01);  // bits 64.. : 1, then 32 zeros, then 1 at bit 97
    kit::w8(buffer_ + 12, 0x02);
    at(64);
    EXPECT_EQ(read(34), 0x00000002u);  // bit 33 lands on bit 1; bit 32 (0) replaced bit 0
}

TEST_F(BitStreamTest, MixedRecordRoundTrip) {
    // The fixed seed repeats the same fields on each run; 40 fields of at most 32 bits need 160 of
    // the buffer's 256 bytes.
    std::mt19937 rng(7);
    struct Field {
        uint32_t value, n;
    };
    std::vector<Field> fields;
    for (int i = 0; i < 40; i++) {
        const uint32_t n = 1 + rng() % 32;
        fields.push_back({static_cast<uint32_t>(rng()), n});
    }
    uint32_t total = 0;
    for (const Field& f : fields) write(f.value, f.n), total += f.n;
    EXPECT_EQ(position(), total);
    at(0);
    for (const Field& f : fields)
        EXPECT_EQ(read(f.n), f.n == 32 ? f.value : f.value & ((1u << f.n) - 1));
    EXPECT_EQ(kit::call(game::BitStreamSkip, cursor_, -5).u32(), total - 5);
    EXPECT_EQ(position(), total - 5);
}

TEST_F(BitStreamTest, SingleBitRoutines) {
    EXPECT_EQ(kit::call(game::func_80002804, 0x10u, 36u).u32(), 1u);  // bit 36 mod 32
    EXPECT_EQ(kit::call(game::func_80002804, 0x10u, 3u).u32(), 0u);
    kit::w8(buffer_ + 1, 0x81);
    kit::call(game::func_8000282C, buffer_, 13u, 1u);
    EXPECT_EQ(kit::r8(buffer_ + 1), 0xA1);
    kit::call(game::func_8000282C, buffer_, 15u, 0u);
    EXPECT_EQ(kit::r8(buffer_ + 1), 0x21);
    const uint32_t word = kit::alloc_words({0xF0F0F0F0});
    // Bit 33 wraps to bit 1, turning the low byte 0xF0 into 0xF2.
    kit::call(game::SetWordBit, word, 33u, 1u);
    kit::call(game::SetWordBit, word, 31u, 0u);
    EXPECT_EQ(kit::r32(word), 0x70F0F0F2u);
}

}  // namespace
