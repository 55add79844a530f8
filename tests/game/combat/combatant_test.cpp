// Combatants: the record InitCombatant fills for a party member and for a creature, the
// default spell source, the statistic boost of one character, the AI record's release, the
// four position rounders with their own doubles, the pair helpers and the flag word.
#include <limits>

#include "field_fixture.h"

namespace combattest {
namespace {

// Entity list: numbers by table index; index 172 holds the boosted character's number.
constexpr uint8_t kNumber = 0x21, kUnlistedNumber = 0x57, kBoostedNumber = 0x6C;
// Both numbers go into the table SetUp plants: 0x21 at index 5 and 0x57 at index 87. The two
// indices lead to different values of the record's word 0x84: index 5 gives 1, index 87 gives 0.
constexpr uint32_t kIndex = 5, kUnlistedIndex = 87;

// Runs InitCombatant and the helpers against planted data: a number table of 180 entries, one
// filled table row and a 10 by 10 grid. The tests read the finished record back by offset, so an
// offset here is part of the checked layout.
class CombatantTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        install_callees();
        std::vector<uint8_t> numbers(180);
        // The filler wraps at index 128, so index 161 also holds 0x21 (0x80 + 161 = 0x121, low
        // byte 0x21). The tests expect the data of row 5, so the earlier of the two entries has to
        // win.
        for (uint32_t i = 0; i < numbers.size(); i++) numbers[i] = static_cast<uint8_t>(0x80 + i);
        numbers[kIndex] = kNumber;
        numbers[kUnlistedIndex] = kUnlistedNumber;
        numbers[172] = kBoostedNumber;
        rows_ = plant(kEntity, numbers);
        // Rows are 128 bytes long. The four values planted in row 5 come back in the combatant
        // record: 0x63 at 0x30, 0x64 at 0x38, 0x68 at 0x34 and 0x6C at 0x3C. Each has its own
        // value, so a swapped pair of fields shows.
        const uint32_t row = rows_ + 128 * kIndex;
        kit::w8(row + 0x63, 4);
        kit::w8(row + 0x64, 9);
        kit::wf32(row + 0x68, 1.5f);
        kit::wf32(row + 0x6C, -0.25f);
        make_grid(10, 10, 3);
    }

    // InitCombatant with a combatant record full of 0xEE.
    uint32_t create(uint32_t character, uint32_t x, uint32_t y, uint32_t direction, uint32_t size, uint32_t creature,
                    uint32_t slot) {
        // The record is 140 bytes long; the four extra bytes serve as a guard that has to keep its
        // 0xEE.
        const uint32_t c = kit::alloc(144);
        // With this fill, a field the function sets to 0 can be told from one it never writes.
        for (uint32_t i = 0; i < 144; i++) kit::w8(c + i, 0xEE);
        kit::call(game::InitCombatant, c, character, 0xFFFFFFFFu, x, y, direction, size, creature, slot);
        return c;
    }
    // Address of table row 0, set in SetUp; row i starts at rows_ + 128 * i.
    uint32_t rows_ = 0;
};

TEST_F(CombatantTest, PartyMemberAndCreature) {
    struct Case {
        uint32_t creature;
        uint16_t flags;
    };
    // 0x100 has a zero low byte, so the creature argument has to be tested as a whole word, not as
    // a byte. A creature gets bits 4 and 5 on top of bit 1: 0x0002 | 0x0030 = 0x0032.
    for (const Case& k : {Case{0, 0x0002}, Case{1, 0x0032}, Case{0x100, 0x0032}}) {
        SCOPED_TRACE(k.creature);
        rec().clear();
        // The case before left its footprint marked on the grid, so each case needs a new one for
        // the cell check at the end.
        make_grid(10, 10, 3);
        const uint32_t ch = character(0x0200 | kNumber);
        // Read after the character exists, so a difference comes from create() alone. The party
        // member case expects no difference at all, so the test's own 144 bytes must not count in
        // this heap.
        const uint32_t used = heap_used(), blocks = heap_blocks_used();
        const uint32_t c = create(ch, 4, 6, 3, 2, k.creature, 7);

        EXPECT_EQ(kit::r16(c + 0x2C), k.flags);
        EXPECT_EQ(kit::r32(c + 0x40), ch);
        // The record holds two position pairs, at 0x00 and 0x08, and both start at the given cell.
        for (uint32_t at : {0x00u, 0x08u}) EXPECT_EQ(kit::rf32(c + at), 4.0f);
        for (uint32_t at : {0x04u, 0x0Cu}) EXPECT_EQ(kit::rf32(c + at), 6.0f);
        EXPECT_EQ(kit::r32(c + 0x10), 0xFFFFFFFFu);
        EXPECT_EQ(kit::r8(c + 0x14), 3u);
        EXPECT_EQ(kit::r8(c + 0x20), 7u);
        EXPECT_EQ(kit::r8(c + 0x23), 2u);
        EXPECT_EQ(kit::r8(c + 0x30), 4u);
        EXPECT_EQ(kit::rf32(c + 0x34), 1.5f);
        EXPECT_EQ(kit::r8(c + 0x38), 9u);
        EXPECT_EQ(kit::rf32(c + 0x3C), -0.25f);
        EXPECT_EQ(kit::r32(c + 0x84), 1u);
        EXPECT_EQ(kit::r8(c + 0x89), 2u);
        for (uint32_t at : {0x15u, 0x18u, 0x21u, 0x22u, 0x25u, 0x27u, 0x88u}) EXPECT_EQ(kit::r8(c + at), 0u) << at;
        EXPECT_EQ(kit::r8(c + 140), 0xEEu) << "nothing past the record";
        EXPECT_EQ(rec().calls_of("SetCombatantFacing").at(0).args, (std::vector<uint32_t>{c, 3}));

        const uint32_t ai = kit::r32(c + 0x44);
        if (k.creature != 0) {
            ASSERT_NE(ai, 0u);
            EXPECT_EQ(heap_blocks_used(), blocks + 1);
            // A lower bound, since the heap may use more than the 28 bytes asked for.
            EXPECT_GE(heap_used() - used, 28u);
            EXPECT_EQ(rec().calls_of("InitCombatAI").at(0).args, (std::vector<uint32_t>{ai, 0x0200u | kNumber, c}));
        } else {
            EXPECT_EQ(ai, 0u);
            EXPECT_EQ(heap_used(), used);
            EXPECT_TRUE(rec().calls_of("InitCombatAI").empty());
        }
        // The 2x2 footprint from (4, 6) is marked on the grid, nothing else.
        for (uint32_t x = 0; x < 10; x++)
            for (uint32_t y = 0; y < 10; y++) {
                // The footprint is half open: size 2 from (4, 6) covers x 4 and 5, y 6 and 7.
                // Marking adds bit 0x80 and keeps the cell's value, so 0x03 becomes 0x83.
                const bool inside = x >= 4 && x < 6 && y >= 6 && y < 8;
                EXPECT_EQ(cell(x, y), inside ? 0x83 : 0x03) << x << "," << y;
            }
    }
}

// The counterpart of the 1 expected at 0x84 in the test above: only the character's number differs
// in what matters here, 0x57 at index 87 instead of 0x21 at index 5.
TEST_F(CombatantTest, EntityListFlagOfTheCharacter) {
    const uint32_t c = create(character(0x0200 | kUnlistedNumber), 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(kit::r32(c + 0x84), 0u);
}

// InitCombatant looks through the character's spell list for the first non-null entry below the
// count, then writes kind 1 to 0x3D and the entry's index to 0x3E. When it finds none, both bytes
// keep what they held, here 0xEE and 0xDD.
TEST_F(CombatantTest, DefaultSpellSource) {
    struct Case {
        const char* what;
        std::vector<uint32_t> entries;  // non-zero: an entry
        // Kept apart from the size of entries, so that an entry can lie past the count: with {0,
        // 0, 1} and count 2, the entry at index 2 must not be found.
        uint32_t count;
        bool array;
        uint8_t kind, index;
    };
    const Case cases[] = {
        {"entry 0", {1, 1}, 2, true, 1, 0},
        {"the first non-null", {0, 0, 1, 1}, 4, true, 1, 2},
        {"only the counted entries", {0, 0, 1}, 2, true, 0xEE, 0xDD},
        {"an empty list keeps the bytes", {1}, 0, true, 0xEE, 0xDD},
        {"no array", {}, 3, false, 0xEE, 0xDD},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t ch = character(0x0200 | kNumber);
        kit::w8(ch + 0x3D, 0xEE);
        kit::w8(ch + 0x3E, 0xDD);
        // The record points to its spell list {entry array, count}.
        const uint32_t list = kit::alloc(8);
        kit::w32(ch + 0x2C, list);
        if (k.array) {
            const uint32_t array = kit::alloc(4 * static_cast<uint32_t>(k.entries.size()) + 4);
            // Only whether the pointer is null matters to the expected result; the 36 bytes behind
            // it stay unfilled.
            for (uint32_t i = 0; i < k.entries.size(); i++) kit::w32(array + 4 * i, k.entries[i] ? kit::alloc(36) : 0);
            kit::w32(list, array);
        }
        // Without an array the list's pointer stays null while the count says 3, so the count
        // alone must not lead to a read.
        kit::w8(list + 4, static_cast<uint8_t>(k.count));
        create(ch, 1, 1, 0, 1, 0, 0);
        EXPECT_EQ(kit::r8(ch + 0x3D), k.kind);
        EXPECT_EQ(kit::r8(ch + 0x3E), k.index);
    }
    // A record without a spell list keeps the bytes too.
    const uint32_t ch = character(0x0200 | kNumber);
    kit::w32(ch + 0x2C, 0);
    kit::w8(ch + 0x3D, 0xEE);
    kit::w8(ch + 0x3E, 0xDD);
    create(ch, 1, 1, 0, 1, 0, 0);
    EXPECT_EQ(kit::r8(ch + 0x3D), 0xEE);
    EXPECT_EQ(kit::r8(ch + 0x3E), 0xDD);
}

TEST_F(CombatantTest, TheBoostedCharacterEntersWithBaseStatisticTwoOfAtLeastThirty) {
    struct Case {
        const char* what;
        uint16_t id;
        bool in_party;
        uint8_t base;
        uint8_t base_after;
        std::vector<std::string> calls;
    };
    // 0x026C, whose number sits at index 172 of the table.
    const uint16_t boosted = 0x0200 | kBoostedNumber;
    // The call lists trace how far each case gets: another character stops before the first call,
    // one outside the party stops after the party update, and a statistic of 30 or more stops
    // after it has been read.
    const Case cases[] = {
        {"raised to 30", boosted, true, 20, 30, {"UpdatePartyFromGlobals", "GetBaseStat", "RaiseStat"}},
        {"already 30", boosted, true, 30, 30, {"UpdatePartyFromGlobals", "GetBaseStat"}},
        {"above", boosted, true, 41, 41, {"UpdatePartyFromGlobals", "GetBaseStat"}},
        {"not held by the party", boosted, false, 20, 20, {"UpdatePartyFromGlobals"}},
        {"another character", 0x0200 | kNumber, true, 20, 20, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        rec().clear();
        const uint32_t ch = character(k.id);
        const uint32_t stats = kit::r32(ch + 0x18);
        // Statistic 2 is set in three places of the statistics block: offsets 0x02, 0x10 and 0x17.
        // The checks below read the last two, which have to change together.
        kit::w8(stats + 2, k.base);
        kit::w8(stats + 0x0E + 2, k.base);
        kit::w8(stats + 0x15 + 2, k.base);
        // The first slot holds someone else and the second stays null, so the search has to pass
        // both to find the character in the third. In the case outside the party the id word still
        // names the character, which must not be enough.
        const uint32_t party = kit::alloc(40);
        kit::w32(party, character(0x0101));
        kit::w32(party + 8, k.in_party ? ch : 0);
        kit::w32(kPartyWord, party);
        kit::w16(kPartyIdWord, k.id);
        create(ch, 1, 1, 0, 1, 0, 0);
        std::vector<std::string> calls;
        // The facing call belongs to every InitCombatant and is dropped, so the rest can be
        // compared in order.
        for (const std::string& n : rec().names())
            if (n != "SetCombatantFacing") calls.push_back(n);
        EXPECT_EQ(calls, k.calls);
        EXPECT_EQ(kit::r8(stats + 0x0E + 2), k.base_after);
        EXPECT_EQ(kit::r8(stats + 0x15 + 2), k.base_after);
        if (k.base_after != k.base) {
            // The last argument is the amount to add, not the target: 30 - 20 = 10.
            EXPECT_EQ(rec().calls_of("RaiseStat").at(0).args, (std::vector<uint32_t>{stats, 2, 10}));
            EXPECT_EQ(rec().calls_of("GetBaseStat").at(0).args, (std::vector<uint32_t>{stats, 2}));
        }
    }
}

TEST_F(CombatantTest, FreeingTheAIRecord) {
    const uint32_t c = create(character(0x0200 | kNumber), 1, 1, 0, 1, 0, 0);
    const uint32_t used = heap_used();
    kit::call(game::FreeCombatAI, c);
    EXPECT_TRUE(rec().calls_of("FreeCombatAIItem").empty()) << "a party member has none";

    const uint32_t creature = create(character(0x0200 | kNumber), 3, 3, 0, 1, 1, 1);
    // Saved first, because FreeCombatAI clears the field and the argument check below still needs
    // the address.
    const uint32_t ai = kit::r32(creature + 0x44);
    kit::call(game::FreeCombatAI, creature);
    EXPECT_EQ(rec().calls_of("FreeCombatAIItem").at(0).args, (std::vector<uint32_t>{ai}));
    EXPECT_EQ(kit::r32(creature + 0x44), 0u);
    // The level was read before the creature was made, so its whole AI record has to be back on
    // the heap.
    EXPECT_EQ(heap_used(), used);
}

// Each rounder has its own pair {R1, R2}: v > 0 gives trunc(v + R1), else -trunc(R2 - v).
TEST_F(CombatantTest, EachRounderUsesItsOwnDoubles) {
    // Each pair takes 16 bytes, R1 first and R2 eight bytes later. The order matches the rounders
    // array below.
    const uint32_t pairs[4] = {0x800D2768, 0x800D2778, 0x800D2788, 0x800D2798};
    for (uint32_t i = 0; i < 4; i++) {
        kit::wf64(pairs[i], 0.5 + i);  // R1: 0.5, 1.5, 2.5, 3.5
        kit::wf64(pairs[i] + 8, 1.5 + i);  // R2: 1.5, 2.5, 3.5, 4.5
    }
    struct Case {
        float v;
        uint8_t want[4];  // X, Y, X2, Y2
    };
    // Traced for X with R1 0.5 and R2 1.5: 1.0 gives trunc(1.5) = 1; -0.5 gives -trunc(2.0) = -2,
    // the byte 0xFE; -1.0 gives -trunc(2.5), again -2. 300.2 gives 300 = 0x12C, whose low byte is
    // 44.
    const Case cases[] = {
        {1.0f, {1, 2, 3, 4}},
        {0.0f, {0xFF, 0xFE, 0xFD, 0xFC}},  // the second branch: -trunc(R2)
        {-0.5f, {0xFE, 0xFD, 0xFC, 0xFB}},
        {-1.0f, {0xFE, 0xFD, 0xFC, 0xFB}},
        {300.2f, {44, 45, 46, 47}},  // the low byte
        // The last floats below 2^31 either way convert; past them, NaN and the infinities
        // give the conversions' 0x80000000, whose low byte is 0.
        {2147483520.0f, {0x80, 0x81, 0x82, 0x83}},
        {-2147483520.0f, {0x7F, 0x7E, 0x7D, 0x7C}},
        {2147483648.0f, {0, 0, 0, 0}},
        {-2147483648.0f, {0, 0, 0, 0}},
        {std::numeric_limits<float>::infinity(), {0, 0, 0, 0}},
        {-std::numeric_limits<float>::infinity(), {0, 0, 0, 0}},
        {std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 0}},
    };
    const GameFunction rounders[4] = {game::Vec2RoundX, game::Vec2RoundY, game::Vec2RoundX2, game::Vec2RoundY2};
    const uint32_t pair = kit::alloc(16);
    for (const Case& k : cases) {
        // All four floats are equal, so the results can differ only through the doubles each
        // rounder uses.
        for (uint32_t i = 0; i < 4; i++) kit::wf32(pair + 4 * i, k.v);
        // The whole result register is compared, so a negative result comes back as 0xFE and not
        // sign-extended.
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(kit::call(rounders[i], pair).u32(), k.want[i]) << k.v << " #" << i;
    }
    // The cell helpers write the rounded pairs through their byte pointers.
    kit::wf32(pair, 2.0f), kit::wf32(pair + 4, 3.0f), kit::wf32(pair + 8, 4.0f), kit::wf32(pair + 12, -4.0f);
    const uint32_t out = kit::alloc(8);
    kit::call(game::Vec2RoundCell, pair, out, out + 1);
    kit::call(game::Vec2RoundCell2, pair, out + 2, out + 3);
    // With the doubles still planted: 2 + 0.5 gives 2, 3 + 1.5 gives 4, 4 + 2.5 gives 6, and -4
    // gives -trunc(4.5 + 4) = -8, the byte 0xF8.
    EXPECT_EQ(kit::read_bytes(out, 4), (std::vector<uint8_t>{2, 4, 6, 0xF8}));
}

TEST_F(CombatantTest, PairHelpers) {
    const uint32_t pair = kit::alloc(16);
    // The floats are passed as raw bits: 1.0 and 2.0 for the second pair, then 3.0 and 4.0 for the
    // first. Four different values show which pair and which half a getter reads.
    kit::call(game::Vec2Set2, pair, 0x3F800000u, 0x40000000u);
    kit::call(game::Vec2Set, pair, 0x40400000u, 0x40800000u);  // at 0x8005F000 as well
    EXPECT_EQ(kit::call(0x8005F000u, pair + 16, 1u, 7u).u32(), 7u);
    const uint32_t x = kit::alloc(8);
    kit::call(game::Vec2GetPair, pair, x, x + 4);
    EXPECT_EQ(kit::rf32(x), 3.0f);
    EXPECT_EQ(kit::rf32(x + 4), 4.0f);
    kit::call(game::Vec2GetPair2, pair, x, x + 4);
    EXPECT_EQ(kit::rf32(x), 1.0f);
    EXPECT_EQ(kit::rf32(x + 4), 2.0f);
    EXPECT_EQ(kit::call(game::Vec2GetX, pair).f0, 3.0f);
    EXPECT_EQ(kit::call(game::Vec2GetY, pair).f0, 4.0f);
    EXPECT_EQ(kit::call(game::Vec2GetX2, pair).f0, 1.0f);
    EXPECT_EQ(kit::call(game::Vec2GetY2, pair).f0, 2.0f);
    // Copies the first pair over the second, so the 1.0 and 2.0 read above become 3.0 and 4.0.
    kit::call(game::StoreTurnStartPosition, pair);
    EXPECT_EQ(kit::rf32(pair + 8), 3.0f);
    EXPECT_EQ(kit::rf32(pair + 12), 4.0f);
}

TEST_F(CombatantTest, FlagWord) {
    const uint32_t c = kit::alloc(140);
    const GameFunction bits[8] = {game::CombatantFlagBit0, game::CombatantFlagBit1, game::CombatantFlagBit2,
                                  game::CombatantFlagBit3, game::CombatantFlagBit4, game::CombatantFlagBit5,
                                  game::CombatantFlagBit6, game::CombatantFlagBit7};
    // The low bytes 0xA5 and 0x5A are complements, so each bit is seen both set and clear. The
    // high byte 0xFF must not leak into a result, which is exactly 0 or 1.
    for (uint16_t word : {0x0000, 0x00A5, 0xFF5A}) {
        kit::w16(c + 0x2C, word);
        for (uint32_t b = 0; b < 8; b++) EXPECT_EQ(kit::call(bits[b], c).u32(), (word >> b) & 1u) << word << " bit " << b;
    }
    struct Help {
        uint16_t word;
        uint32_t help;
    };
    // Either of bits 8 and 9 is enough for 1. 0xFCFF has every bit but these two and gives 0.
    for (const Help& h : {Help{0x00FF, 0}, Help{0x0100, 1}, Help{0x0200, 1}, Help{0xFCFF, 0}}) {
        kit::w16(c + 0x2C, h.word);
        EXPECT_EQ(kit::call(game::CombatantHelpMode, c).u32(), h.help) << h.word;
    }
    // The steps build on one another: 0x0312 without 0x0300 is 0x0012, with 0x0041 set 0x0053,
    // with 0x0011 toggled 0x0042. The last mask loses its bit 16, so 0x0042 | 0x2345 gives 0x2347.
    kit::w16(c + 0x2C, 0x0312);
    EXPECT_EQ(kit::call(game::CombatantClearFlags, c, 0x0300).u32(), 0x0012u) << "both helping bits, the rest kept";
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0012u);
    kit::call(game::CombatantSetFlags, c, 0x0041);
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0053u);
    kit::call(game::CombatantToggleFlags, c, 0x0011);
    EXPECT_EQ(kit::r16(c + 0x2C), 0x0042u);
    kit::call(game::CombatantSetFlags, c, 0x12345u);
    EXPECT_EQ(kit::r16(c + 0x2C), 0x2347u) << "a 16-bit mask";
}

// Three addresses among the combatant helpers are the game's one empty function.
TEST_F(CombatantTest, EmptyFunctionsAmongTheHelpers) {
    const GameFunction empty = recomp::get_function(0x8000A234);
    for (uint32_t address : {0x8005EAD0u, 0x8005EAD8u, 0x8005F1B0u}) {
        EXPECT_EQ(recomp::get_function(address), empty) << std::hex << address;
        const uint32_t c = kit::alloc(16);
        // Besides sharing one function, each address is called with a live pointer, and the 16
        // zero bytes behind it have to stay as they were.
        kit::call(address, c, 1u, 2u, 3u);
        EXPECT_EQ(kit::read_bytes(c, 16), std::vector<uint8_t>(16, 0));
    }
}

}  // namespace
}  // namespace combattest
