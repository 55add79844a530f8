// Party inventories loaded from damaged saves: all-zero, all-one and seeded random 5612-bit
// streams. Whatever the bits, the count is the number of entries in use, quantities fit their
// 8 bits, every general record reads as its bits say (ids of kinds 20-31 on row 0, id 0 with a
// quantity kept with a cleared header, a zero modifier field as none), and clearing gives the
// heap back.
#include "fuzz.h"
#include "inventory_fixture.h"

namespace chartest {
namespace {

class InventoryFuzzTest : public InventoryTest {
protected:
    // Bits of a stream as the layout reads them.
    struct Reader {
        const std::vector<uint8_t>& bytes;
        uint32_t n = 0;
        uint32_t get(uint32_t width) {
            uint32_t v = 0;
            for (uint32_t b = 0; b < width; b++, n++) v |= ((bytes[n / 8] >> (n % 8)) & 1u) << b;
            return v;
        }
    };

    void load_and_check(const std::vector<uint8_t>& bytes) {
        const uint32_t inv = new_inventory();
        const uint32_t cursor = new_stream(static_cast<uint32_t>(bytes.size()));
        fill_stream(cursor, bytes);
        vcall(inv, 4, cursor);
        ASSERT_EQ(kit::r32(cursor + 4), kInventoryBits);

        int32_t in_use = 0;
        for (uint32_t i = 0; i < 252; i++) {
            const int32_t q = quantity(inv, i);
            ASSERT_GE(q, 0) << "entry " << i;
            ASSERT_LE(q, 255) << "entry " << i;
            if (q > 0) in_use++;
        }
        ASSERT_EQ(inventory_count(inv), in_use);

        // The general entries, from the bits (a 0x100B stack may have been folded away).
        Reader r{bytes};
        const uint32_t misc_rows = kit::r32(kit::r32(0x800E2980) + 0x18);
        for (uint32_t i = 0; i < 128; i++) {
            SCOPED_TRACE(i);
            const uint32_t q = r.get(8), id = r.get(13), charges = r.get(5), modifier = r.get(10);
            (void)charges;
            const uint32_t e = entry(inv, i);
            if (q == 0) {
                // Free, unless the folded 0x1004 stack took the entry.
                EXPECT_TRUE(quantity(inv, i) == 0 || id_at(inv, i) == 0x1004);
                continue;
            }
            if (id == 0x100B || id == 0x1004) continue;  // folded away, or took the folded stack
            ASSERT_EQ(quantity(inv, i), static_cast<int32_t>(q));
            if (id == 0) {
                for (uint32_t at = 0; at < 20; at += 4) ASSERT_EQ(kit::r32(e + at), 0u) << "a cleared header";
                continue;
            }
            ASSERT_EQ(id_at(inv, i), id);
            if (id >> 8 >= 20) { EXPECT_EQ(kit::r32(e + 4), misc_rows + 2) << "row 0's name"; }
            const uint32_t m = kit::r32(e + 0x0C);
            if (modifier == 0) {
                EXPECT_EQ(m, 0u) << "a zero modifier field is none";
            } else {
                ASSERT_NE(m, 0u);
                EXPECT_EQ(kit::r8(m), modifier >> 7);
                EXPECT_EQ(kit::rs8(m + 1), static_cast<int8_t>((modifier & 0x7F) - 50));
            }
        }
        vcall(inv, 3);
        EXPECT_TRUE(heap_.live().empty()) << "clearing gives every block back";
    }
};

TEST_F(InventoryFuzzTest, DamagedSaves) {
    misc_row(1, 2, 4, 4);  // 0x0C01 has a spell charge and a modifier of its own
    const uint32_t size = (kInventoryBits + 7) / 8;
    {
        SCOPED_TRACE("all zero");
        load_and_check(std::vector<uint8_t>(size, 0));
    }
    {
        SCOPED_TRACE("all one");
        flags_ = {kFlagHeld + 4};
        load_and_check(std::vector<uint8_t>(size, 0xFF));
    }
    kit::Fuzz fuzz(6515, 200);
    for (int c = 0; c < fuzz.cases; c++) {
        SCOPED_TRACE(fuzz.at(c));
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(fuzz.rng());
        // Now and then a general record of 0x0C01, 0x100B or 0x1004, or an id of kind 20-31.
        for (uint32_t i = 0; i < 128; i += 1 + fuzz.rng() % 16) {
            static constexpr uint16_t kIds[] = {0x0C01, 0x100B, 0x1004, 0x1405, 0x1FFF};
            const uint16_t id = kIds[fuzz.rng() % 5];
            for (uint32_t b = 0; b < 13; b++) {
                const uint32_t n = 36 * i + 8 + b;
                bytes[n / 8] = static_cast<uint8_t>((bytes[n / 8] & ~(1u << (n % 8))) | (((id >> b) & 1u) << (n % 8)));
            }
        }
        flags_.clear();
        for (uint32_t p = 0; p < 31; p++)
            if (fuzz.rng() & 1) flags_.insert(kFlagHeld + p);
        load_and_check(bytes);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace chartest
