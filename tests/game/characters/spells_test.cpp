// Spell records from the spell table, the spell list's append (rebuilding every record, and
// refusing a list too long for its table of kept pairs), lookups, prices and flags, the spell
// charge of items, and status-effect records with their countdown and visual.
#include "character_fixture.h"

namespace chartest {
namespace {

// The append test expects kSpTag on the records that the game allocates. The other tag only marks
// the two buffers hung on a record there.
constexpr uint32_t kSpTag = 0x800D3A18, kSpModifierTag = 0x800D34C0;
constexpr uint32_t kSpIngredients = 0x800E29CC, kSpMode = 0x800D80C8;

// Planted rows follow a pattern computable from row and byte position, so a field copied from the
// wrong place shows up as a wrong number. Lists built here have an 8-byte header: the address of
// the slot array at +0 and the count byte at +4.
class SpellsTest : public CharacterTest {
protected:
    // Set in the constructor, so the flag already holds when SetUp runs the base class's SetUp.
    SpellsTest() { real_spells_ = true; }
    void SetUp() override {
        CharacterTest::SetUp();
        // Spells 0x0310, 0x0311, 0x0312 in rows 0..2; row byte i is 0x60 + i + 8 * row.
        rows_ = plant_spells({0x0310, 0x0311, 0x0312});
        // Bytes 0 and 1 of each row stay as plant_spells left them. The largest value, byte 37 of
        // row 2, is 0x60 + 37 + 16 = 149, so no pattern value wraps.
        for (uint32_t r = 0; r < 3; r++)
            for (uint32_t i = 2; i < 38; i++) kit::w8(row(r) + i, static_cast<uint8_t>(0x60 + i + 8 * r));
        // Must come after the loop, which would otherwise put 0x8C here. With 3 the record's price
        // is 3 x 50 = 150.
        kit::w8(row(1) + 0x24, 3);  // price byte
    }
    uint32_t row(uint32_t r) const { return rows_ + 38 * r; }

    // A record made by InitSpell in fresh memory.
    uint32_t spell(uint16_t id, uint8_t rank) {
        // This memory is not tracked by heap_, so the record never appears in heap_.live(). A list
        // whose records the game will free needs heap_.make instead.
        const uint32_t r = kit::alloc(36);
        kit::call(game::InitSpell, r, id, rank);
        return r;
    }
    // A list of these spells, as appended one by one from an empty list.
    uint32_t list_of(std::initializer_list<std::pair<uint16_t, uint8_t>> spells) {
        const uint32_t list = kit::alloc(8);
        kit::call(game::AllocSpellList, list, 0);
        for (const auto& [id, rank] : spells) kit::call(game::AppendSpell, list, id, rank);
        return list;
    }
    // Reads the array address afresh on each call, because an append replaces the array. An
    // address kept from before an append is stale. The index is not checked against the count.
    static uint32_t slot(uint32_t list, uint32_t j) { return kit::r32(kit::r32(list) + 4 * j); }
    // Releases the records and the slot array but not the header, which the tests take from
    // kit::alloc.
    void free_list(uint32_t list) { kit::call(game::FreeSpellEntries, list); }

    uint32_t rows_ = 0;
};

TEST_F(SpellsTest, InitSpellCopiesTheRowIntoTheRecord) {
    const uint32_t r = kit::alloc(36);
    // The filler tells written fields from untouched ones: the zeros expected at +0x0C and +0x10
    // can only come from InitSpell.
    for (uint32_t i = 0; i < 36; i++) kit::w8(r + i, 0xCC);
    kit::call(game::InitSpell, r, 0x0311, 4);
    EXPECT_EQ(kit::r16(r + 0x00), 0x0311);
    // The record holds an address inside the row, just past the two bytes of the id, and not a
    // copy of what is there.
    EXPECT_EQ(kit::r32(r + 0x04), row(1) + 2);
    EXPECT_EQ(kit::r32(r + 0x0C), 0u);
    EXPECT_EQ(kit::r32(r + 0x10), 0u);
    EXPECT_EQ(kit::r8(r + 0x14), 4);
    // Record byte <- row byte (row byte i of row 1 is 0x68 + i).
    const std::pair<uint32_t, uint32_t> bytes[] = {{0x15, 0x1A}, {0x16, 0x1B}, {0x17, 0x1C}, {0x18, 0x1D},
                                                   {0x19, 0x1E}, {0x1A, 0x20}, {0x1B, 0x21}, {0x1C, 0x22},
                                                   {0x1D, 0x23}, {0x20, 0x1F}};
    // For example, record byte 0x15 comes from row byte 0x1A, so it must be 0x68 + 0x1A = 0x82.
    for (const auto& [to, from] : bytes) EXPECT_EQ(kit::r8(r + to), 0x68 + from) << "record +" << to;
    EXPECT_EQ(kit::r16(r + 0x1E), 150);  // price byte 3 x 50
    EXPECT_EQ(kit::r8(r + 0x02), 0xCC) << "nothing else is cleared";
}

TEST_F(SpellsTest, PricesRanksAndIngredients) {
    const uint32_t r = spell(0x0311, 2);
    EXPECT_EQ(kit::call(game::GetSpellTrainCost, r).u32(), 1350u);  // 3 x 3 x 150
    struct Rank {
        uint8_t rank;
        uint32_t value, maxed;
    };
    // The value is 40 x (rank + 1), so rank 4 gives 200 and rank 9 gives 400, except that rank 0
    // gives 200 and not 40. A spell counts as maxed from rank 10, yet its value keeps growing.
    // Rank 200 gives 8040, which shows that the byte is read unsigned.
    for (const Rank& c : {Rank{0, 200, 0}, Rank{1, 80, 0}, Rank{4, 200, 0}, Rank{9, 400, 0}, Rank{10, 440, 1},
                          Rank{200, 8040, 1}}) {
        kit::w8(r + 0x14, c.rank);
        EXPECT_EQ(kit::call(game::GetSpellRankValue, r).u32(), c.value) << "rank " << int(c.rank);
        EXPECT_EQ(kit::call(game::IsSpellMaxed, r).u32(), c.maxed) << "rank " << int(c.rank);
    }
    kit::w16(kSpIngredients, 0x0801);
    kit::w16(kSpIngredients + 2, 0x0802);
    kit::w16(kSpIngredients + 4, 0x0803);
    // Kinds 1 to 3 pick the 16-bit entry at kind - 1, so kind 3 reads the one at +4. Kind 0 and
    // the out-of-range kind 7 fall back to the first entry.
    const std::pair<uint8_t, uint32_t> kinds[] = {{0, 0x0801}, {1, 0x0801}, {2, 0x0802}, {3, 0x0803}, {7, 0x0801}};
    for (const auto& [kind, id] : kinds) {
        kit::w8(r + 0x1D, kind);
        EXPECT_EQ(kit::call(game::GetKindValue, r).u32(), id) << "kind " << int(kind);
    }
}

// The per-spell flag of rows 0 to 60, as the game fixes it.
TEST_F(SpellsTest, DatabaseFlagOfEveryRow) {
    std::vector<uint16_t> ids;
    for (uint16_t n = 0; n <= 60; n++) ids.push_back(static_cast<uint16_t>(0x300 | n));
    plant_spells(ids);
    const std::set<uint32_t> flagged = {0,  1,  3,  4,  5,  10, 12, 13, 14, 16, 17, 19, 22, 23, 24, 25, 26, 27, 29, 30,
                                        31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 46, 47, 48, 51, 52, 53, 54, 56, 57};
    const uint32_t r = kit::alloc(36);
    for (uint32_t n = 0; n <= 60; n++) {
        // Only the id is written, so the flag has to follow from the id alone and not from other
        // record fields.
        kit::w16(r, static_cast<uint16_t>(0x300 | n));
        // Counting in a set gives 0 or 1, so the flag must be exactly 1 where it is set, not
        // merely nonzero.
        EXPECT_EQ(kit::call(game::GetDatabaseFlag, r).u32(), flagged.count(n)) << "row " << n;
    }
    // The record still holds the last id, 0x033C. Its row 60 is not flagged, yet this function
    // answers 1.
    EXPECT_EQ(kit::call(game::func_8007AB0C, r).u32(), 1u);
}

TEST_F(SpellsTest, AppendToAnEmptyListMakesItsArray) {
    const uint32_t list = kit::alloc(8);
    kit::call(game::AllocSpellList, list, 0);
    EXPECT_EQ(kit::r32(list), 0u) << "no array for no slots";
    kit::call(game::AppendSpell, list, 0x0312, 5);
    // An assertion that stops the test, since the lines below follow the array address and its
    // first slot.
    ASSERT_EQ(kit::r8(list + 4), 1);
    ASSERT_NE(kit::r32(list), 0u);
    EXPECT_EQ(heap_.live().at(kit::r32(list)).size, 4u);
    EXPECT_EQ(kit::r16(slot(list, 0)), 0x0312);
    EXPECT_EQ(kit::r8(slot(list, 0) + 0x14), 5);
    EXPECT_EQ(kit::r8(slot(list, 0) + 0x15), 0x60 + 0x1A + 16) << "built from its row";
    free_list(list);
    EXPECT_TRUE(heap_.live().empty());
}

// Every old record is rebuilt from the table in its slot (only id and rank survive) and its
// buffers are released; the new spell goes last.
TEST_F(SpellsTest, AppendRebuildsTheOldSpellsInPlace) {
    const uint32_t list = list_of({{0x0310, 1}, {0x0311, 2}, {0x0312, 3}});
    std::vector<uint32_t> old, buffers;
    for (uint32_t j = 0; j < 3; j++) {
        const uint32_t r = slot(list, j);
        old.push_back(r);
        const uint32_t m = heap_.make(2, kSpModifierTag), h = heap_.make(8, kSpModifierTag);
        kit::w32(h, 0);
        kit::w32(r + 0x0C, m);
        kit::w32(r + 0x10, h);
        // No planted row gives 0xEE here (they give 0x7A, 0x82 and 0x8A), so a record that was
        // carried over instead of rebuilt is caught.
        kit::w8(r + 0x15, 0xEE);
        buffers.insert(buffers.end(), {m, h});
    }
    const uint32_t old_array = kit::r32(list);
    kit::call(game::AppendSpell, list, 0x0311, 9);

    ASSERT_EQ(kit::r8(list + 4), 4);
    EXPECT_FALSE(heap_.holds(old_array));
    // 0x0311 is wanted twice, with ranks 2 and 9: an append neither merges equal ids nor raises
    // the rank of the spell already known.
    const std::pair<uint16_t, uint8_t> want[] = {{0x0310, 1}, {0x0311, 2}, {0x0312, 3}, {0x0311, 9}};
    for (uint32_t j = 0; j < 4; j++) {
        const uint32_t r = slot(list, j);
        EXPECT_EQ(kit::r16(r), want[j].first) << "slot " << j;
        EXPECT_EQ(kit::r8(r + 0x14), want[j].second) << "slot " << j;
        const uint32_t row_index = want[j].first & 0x0F;
        EXPECT_EQ(kit::r8(r + 0x15), 0x60 + 0x1A + 8 * row_index) << "slot " << j << " rebuilt from its row";
        EXPECT_EQ(kit::r32(r + 0x0C), 0u);
        // The lookup throws if the record is not a live heap block, so this also checks that the
        // slot owns one.
        EXPECT_EQ(heap_.live().at(r).tag, kSpTag);
    }
    for (uint32_t r : old) EXPECT_FALSE(heap_.holds(r));
    for (uint32_t b : buffers) EXPECT_FALSE(heap_.holds(b)) << "buffers are released";
    free_list(list);
    EXPECT_TRUE(heap_.live().empty()) << "the heap ends where it began";
}

// The pairs kept while the list is rebuilt fit 128 spells: a longer list (a damaged save) is
// left as it was; 127 still take one more.
TEST_F(SpellsTest, AppendRefusesAListThatFillsItsTable) {
    for (uint32_t count : {127u, 128u, 200u}) {
        SCOPED_TRACE(count);
        const uint32_t list = kit::alloc(8), array = heap_.make(4 * count, kSpTag);
        // The records of the list come from the heap, so that the rebuild may free them.
        for (uint32_t j = 0; j < count; j++) {
            const uint32_t r = heap_.make(36, kSpTag);
            // The rank equals the slot number, so the checks of the last old slot also prove that
            // the order was kept.
            kit::call(game::InitSpell, r, 0x0310, j & 0xFF);
            kit::w32(array + 4 * j, r);
        }
        kit::w32(list, array);
        kit::w8(list + 4, static_cast<uint8_t>(count));
        // Counted just before the append, so that an equal count afterwards proves the refusal
        // comes before any allocation.
        const std::size_t allocs = rec_->calls_of("HeapAlloc").size();
        kit::call(game::AppendSpell, list, 0x0312, 1);
        if (count < 128) {
            ASSERT_EQ(kit::r8(list + 4), count + 1);
            EXPECT_EQ(kit::r16(slot(list, count)), 0x0312);
            EXPECT_EQ(kit::r8(slot(list, count - 1) + 0x14), (count - 1) & 0xFF);
        } else {
            EXPECT_EQ(kit::r8(list + 4), count);
            EXPECT_EQ(kit::r32(list), array);
            EXPECT_EQ(kit::r8(slot(list, count - 1) + 0x14), (count - 1) & 0xFF);
            EXPECT_EQ(rec_->calls_of("HeapAlloc").size(), allocs) << "nothing made";
        }
        // Works after both outcomes, because a refused list still owns its first array and all its
        // records.
        free_list(list);
    }
    EXPECT_TRUE(heap_.live().empty());
}

// A counted slot without a record (a list with a gap) is kept empty rather than read at 0.
TEST_F(SpellsTest, AppendKeepsAnEmptySlotEmpty) {
    const uint32_t list = kit::alloc(8), array = heap_.make(12, kSpTag);
    const uint32_t first = heap_.make(36, kSpTag), third = heap_.make(36, kSpTag);
    kit::call(game::InitSpell, first, 0x0310, 1);
    kit::call(game::InitSpell, third, 0x0312, 3);
    kit::w32(array, first);
    kit::w32(array + 4, 0);
    kit::w32(array + 8, third);
    kit::w32(list, array);
    kit::w8(list + 4, 3);
    kit::call(game::AppendSpell, list, 0x0311, 2);
    ASSERT_EQ(kit::r8(list + 4), 4);
    EXPECT_EQ(kit::r16(slot(list, 0)), 0x0310);
    // The gap is not filled by the new spell, which goes to slot 3. It still counts, so the length
    // goes from 3 to 4.
    EXPECT_EQ(slot(list, 1), 0u);
    EXPECT_EQ(kit::r16(slot(list, 2)), 0x0312);
    EXPECT_EQ(kit::r8(slot(list, 2) + 0x14), 3);
    EXPECT_EQ(kit::r16(slot(list, 3)), 0x0311);
    free_list(list);
    EXPECT_TRUE(heap_.live().empty());
}

TEST_F(SpellsTest, FindIdInListSkipsEmptySlotsAndLeavesTheIndexOnAMiss) {
    const uint32_t list = kit::alloc(8), array = kit::alloc(16), out = kit::alloc(4);
    kit::w32(array + 0, 0);
    kit::w32(array + 4, spell(0x0311, 1));
    kit::w32(array + 8, spell(0x0312, 1));
    kit::w32(array + 12, spell(0x0311, 2));
    kit::w32(list, array);
    kit::w8(list + 4, 4);
    struct Case {
        uint16_t id;
        uint32_t found;
        uint8_t index;
    };
    // 0x0311 sits in slots 1 and 3, and the first match wins. Id 0 is a miss although slot 0 is
    // empty, so an empty slot does not pass for a record with id 0. On a miss the marker 0x77
    // stays in the output byte.
    for (const Case& c : {Case{0x0311, 1, 1}, Case{0x0312, 1, 2}, Case{0x0310, 0, 0x77}, Case{0, 0, 0x77}}) {
        kit::w8(out, 0x77);
        EXPECT_EQ(kit::call(game::FindIdInList, list, c.id, out).u32(), c.found) << std::hex << c.id;
        EXPECT_EQ(kit::r8(out), c.index) << std::hex << c.id;
    }
    kit::w8(list + 4, 1);  // only the empty slot counts
    EXPECT_EQ(kit::call(game::FindIdInList, list, 0x0311, out).u32(), 0u);
}

TEST_F(SpellsTest, SpellChargeOfAnItem) {
    const uint32_t h = kit::alloc(8);
    // The arguments after the holder are the table position, the byte kept at +4 of the holder,
    // and the rank of the new record.
    kit::call(game::NewItemSpellCharge, h, 2, 7, 4);
    const uint32_t r = kit::r32(h);
    ASSERT_TRUE(heap_.holds(r));
    EXPECT_EQ(heap_.live().at(r).size, 36u);
    EXPECT_EQ(kit::r16(r), 0x0312) << "the spell of table position 2";
    EXPECT_EQ(kit::r8(r + 0x14), 4);
    EXPECT_EQ(kit::r8(h + 4), 7);
    kit::call(game::FreeItemSpellCharge, h);
    // The cleared address is what lets the second call below find nothing to free.
    EXPECT_EQ(kit::r32(h), 0u);
    kit::call(game::FreeItemSpellCharge, h);  // nothing held: nothing freed
    EXPECT_TRUE(heap_.live().empty());
}

TEST_F(SpellsTest, InitStatusEffectFillsTheRecord) {
    const uint32_t e = kit::alloc(24);
    for (uint32_t i = 0; i < 24; i++) kit::w8(e + i, 0xCC);
    kit::call(game::InitStatusEffect, e, 2, 6, 1234, 0x1FF, 0xDEADBEEF);
    EXPECT_EQ(kit::r8(e + 0x00), 2);
    EXPECT_EQ(kit::r8(e + 0x01), 6);
    EXPECT_EQ(kit::r8(e + 0x02), 0x60 + 0x1A + 16) << "the school of spell row 2";
    EXPECT_EQ(kit::r8(e + 0x03), 0xFF) << "the low byte of the fifth argument";
    EXPECT_EQ(kit::r32(e + 0x04), 0xDEADBEEFu);
    EXPECT_EQ(kit::r32(e + 0x08), 1234u);
    // The visual handle starts as 0xFFFF, the value for which ReleaseStatusVisual ends nothing.
    EXPECT_EQ(kit::r32(e + 0x14), 0xFFFFu);
}

TEST_F(SpellsTest, TickStatusEffectCountsDown) {
    struct Case {
        uint32_t duration, t, m, result, after;
    };
    // Each call takes t x m off the duration, or a whole turn of 600 when t is 0, and stops at 0
    // instead of going below. In the last case 0x10005 x 2 is 0x2000A, whose low 16 bits are 10,
    // so 1000 becomes 990. The result is 1 only when the duration was already 0 on entry, and
    // 0xFFFFFFFF is never reduced.
    const Case cases[] = {
        {0xFFFFFFFF, 5, 10, 0, 0xFFFFFFFF},  // lasting
        {0xFFFFFFFF, 0, 0, 0, 0xFFFFFFFF},
        {0, 5, 10, 1, 0},                    // ran out on an earlier tick
        {500, 0, 7, 0, 0},                   // a turn: 600
        {1000, 0, 7, 0, 400},
        {600, 0, 7, 0, 0},
        {1000, 10, 60, 0, 400},
        {600, 10, 60, 0, 0},
        {1000, 0x10005, 2, 0, 990},          // elapsed is 16 bits
    };
    const uint32_t e = kit::alloc(24);
    for (const Case& c : cases) {
        kit::w32(e + 8, c.duration);
        EXPECT_EQ(kit::call(game::TickStatusEffect, e, c.t, c.m).u32(), c.result) << c.duration << " " << c.t;
        EXPECT_EQ(kit::r32(e + 8), c.after) << c.duration << " " << c.t;
    }
    kit::w32(e + 8, 500);
    EXPECT_EQ(kit::call(game::TickStatusEffect, e, 0, 1).u32(), 0u);
    EXPECT_EQ(kit::call(game::TickStatusEffect, e, 0, 1).u32(), 1u) << "expired one call after reaching 0";
}

TEST_F(SpellsTest, StatusVisualEndsOnlyInAFight) {
    struct Case {
        uint8_t mode;
        uint32_t handle;
        bool ended;
    };
    const uint32_t e = kit::alloc(24);
    // The effect ends only in mode 2 and with a handle other than 0xFFFF. Handle 0 is a real
    // handle and is ended too.
    for (const Case& c : {Case{2, 7, true}, Case{1, 7, false}, Case{3, 7, false}, Case{2, 0xFFFF, false},
                          Case{2, 0, true}}) {
        // Drops the calls recorded for the previous case, so the count below belongs to this one
        // alone.
        rec_->clear();
        kit::w8(kSpMode, c.mode);
        kit::w32(e + 0x14, c.handle);
        kit::call(game::ReleaseStatusVisual, e);
        const auto calls = args_of("EndEffect");
        if (c.ended) {
            ASSERT_EQ(calls.size(), 1u) << int(c.mode);
            EXPECT_EQ(calls[0][0], c.handle);
        } else {
            EXPECT_TRUE(calls.empty()) << int(c.mode) << " " << c.handle;
        }
    }
}

}  // namespace
}  // namespace chartest
