// Game flags by id: the two constant ids, writes that change nothing, the high-flag report,
// bit ranges and the calendar ranges, reads that evaluate only derived flags, the table
// loaded from the cartridge image and freed, and the flag groups that never match.
#include "game/world/world_fixture.h"
#include "memory/memory.h"

namespace worldtest {
namespace {

class GameFlagsTest : public WorldTest {};

TEST_F(GameFlagsTest, IdsZeroAndOneAreConstants) {
    plant_flags(8);
    for (uint32_t id = 0; id < 8; id++) poke(id, 1);
    EXPECT_EQ(get_flag(0), 0u);
    poke(1, 0);
    EXPECT_EQ(get_flag(1), 1u);
    set_flag(0, 1);
    set_flag(1, 0);
    EXPECT_EQ(value(0), 1);  // the table's own bytes are left alone
    EXPECT_EQ(value(1), 0);
    EXPECT_EQ(changed(), 0u);
    // Only the low 16 bits are the id.
    EXPECT_EQ(get_flag(0x10000u), 0u);
    EXPECT_EQ(get_flag(0x10003u), 1u);
}

TEST_F(GameFlagsTest, WritesChangeStoredFlagsOnly) {
    plant_flags(6, {{0, 1, 0, {2, 3}}});  // 6: any of 2 and 3
    set_flag(2, 0);  // the value it already has: no change marked
    EXPECT_EQ(changed(), 0u);
    set_flag(2, 0x101);  // the value is a byte
    EXPECT_EQ(value(2), 1);
    EXPECT_EQ(changed(), 1u);
    EXPECT_EQ(get_flag(6), 1u);
    EXPECT_EQ(changed(), 0u);
    set_flag(6, 0);  // a derived flag is not written
    set_flag(7, 1);  // nor one past the table
    EXPECT_EQ(value(6), 1);
    EXPECT_EQ(changed(), 0u);
}

TEST_F(GameFlagsTest, RaisingAHighFlagMarksFlag3617AndNotesItsNumber) {
    plant_flags(6002);
    struct Case {
        uint32_t id, value;
        bool reported;
    };
    const Case cases[] = {{6000, 1, true}, {6000, 0, false}, {5555, 1, false}, {5556, 1, true}};
    for (const Case& c : cases) {
        poke(3617, 0);
        kit::w16(game::mem::journal_highlight, 0xBEEF);
        set_flag(c.id, c.value);
        EXPECT_EQ(value(c.id), c.value) << c.id;
        EXPECT_EQ(value(3617), c.reported ? 1 : 0) << c.id << "=" << c.value;
        EXPECT_EQ(kit::r16(game::mem::journal_highlight), c.reported ? c.id - 5556 : 0xBEEFu) << c.id << "=" << c.value;
    }
}

TEST_F(GameFlagsTest, BitRangesWriteTheValueLowestBitFirst) {
    plant_flags(2400, {{2, 5, 1, {2304}}});  // a derived flag that follows flag 2304
    struct Case {
        uint32_t first, last, value;
        std::vector<uint8_t> expected;  // flags first .. first + size - 1 afterwards
        bool marked;
    };
    const Case cases[] = {
        {2304, 2309, 45, {1, 0, 1, 1, 0, 1}, true},
        {2304, 2306, 0xFFF8, {0, 0, 0}, true},  // only as many bits as flags
        {10, 9, 1, {0, 0}, true},               // no flag written, the change still marked
        {2398, 2400, 7, {0, 0}, false},         // the last id is not a stored flag: nothing
        {2400, 2399, 7, {0}, false},            // nor the first
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 2400; i++) poke(i, 0);
        set_changed(0);
        kit::call(game::SetGameFlagBits, c.first, c.last, c.value);
        for (std::size_t i = 0; i < c.expected.size(); i++)
            EXPECT_EQ(value(c.first + static_cast<uint32_t>(i)), c.expected[i]) << c.first << " + " << i;
        EXPECT_EQ(changed(), c.marked ? 1u : 0u) << c.first << ".." << c.last;
    }
    // Written directly: nothing evaluated until a derived flag is read, and no report.
    kit::call(game::SetGameFlagBits, 2304, 2304, 1);
    EXPECT_EQ(value(2400), 0);
    EXPECT_EQ(get_flag(2400), 1u);
    // No table: nothing happens.
    kit::w32(game::mem::flag_table, 0);
    EXPECT_EQ(kit::crashed([] { kit::call(game::SetGameFlagBits, 2304, 2309, 45); }), std::nullopt);
}

TEST_F(GameFlagsTest, CalendarAndWeatherRanges) {
    plant_flags(2330);
    const uint32_t clock = kit::alloc(56);
    kit::w8(clock + 3, 2);
    kit::w32(game::mem::clock_record, clock);
    kit::call(game::WriteFlagGroups, 5, 2, 6, 0x104);
    const auto number = [](uint32_t first, uint32_t last) {
        uint32_t v = 0;
        for (uint32_t id = last + 1; id-- > first;) v = (v << 1) | value(id);
        return v;
    };
    EXPECT_EQ(number(2301, 2303), 5u);
    EXPECT_EQ(number(2313, 2315), 2u);
    EXPECT_EQ(number(2316, 2318), 6u);
    EXPECT_EQ(number(2310, 2312), 4u);
    EXPECT_EQ(number(2299, 2300), 2u);
    EXPECT_EQ(number(2304, 2309), 44u);  // 2 + 7 x 6
    kit::call(game::SetFlags2319To2320, 0x102);
    kit::call(game::SetFlags2321To2324, 9);
    EXPECT_EQ(number(2319, 2320), 2u);
    EXPECT_EQ(number(2321, 2324), 9u);
}

TEST_F(GameFlagsTest, OnlyDerivedReadsEvaluate) {
    plant_flags(4, {{0, 0, 0, {2, 3}}, {0, 3, 0, {2}}});  // 4: both of 2 and 3; 5: not 2
    poke(2, 1);
    poke(3, 1);
    set_changed(1);
    EXPECT_EQ(get_flag(2), 1u);
    EXPECT_EQ(changed(), 1u);  // a stored flag's read leaves the mark
    EXPECT_EQ(value(4), 0);
    EXPECT_EQ(get_flag(4), 1u);  // the evaluated value
    EXPECT_EQ(changed(), 0u);
    EXPECT_EQ(value(5), 0);
    // A derived entry of an unknown kind stops the game when an evaluation runs, and only then.
    kit::w8(entry(5) + game::mem::flag_node::kind, 4);
    set_flag(2, 0);
    EXPECT_EQ(kit::crashed([] { get_flag(3); }), std::nullopt);
    EXPECT_EQ(kit::crashed([] { get_flag(4); }), 0x800CB034u);
}

TEST_F(GameFlagsTest, TheTableIsLoadedFromTheCartridgeAndFreed) {
    const Bytes image = flag_image(3000, {{2, 6, 0, {2, 3, 0xFFFF}}, {0, 3, 0, {2}}});  // count > 0; none of 2
    ASSERT_LE(image.size(), wd::flag_image_size);
    const uint32_t at = wd::flag_image - carttest::Cartridge::kBus;
    cart_.rom.resize(at + wd::flag_image_size);
    std::copy(image.begin(), image.end(), cart_.rom.begin() + at);
    const uint32_t before = heap_used();
    EXPECT_EQ(kit::call(game::LoadFlagTable).u32(), 1u);
    const uint32_t t = kit::r32(game::mem::flag_table);
    ASSERT_NE(t, 0u);
    ASSERT_EQ(carttest::g_reads.size(), 1u);
    EXPECT_EQ(carttest::g_reads[0].dst, t);
    EXPECT_EQ(carttest::g_reads[0].address, wd::flag_image);
    EXPECT_EQ(carttest::g_reads[0].length, wd::flag_image_size);
    EXPECT_EQ(kit::r32(t + game::mem::game_flag_table::nodes), t + 0x10);  // made absolute
    EXPECT_EQ(kit::r16(t + game::mem::game_flag_table::total), 3002u);
    EXPECT_EQ(value(3000), 0);  // evaluated once at load
    EXPECT_EQ(value(3001), 1);
    EXPECT_EQ(changed(), 0u);
    set_flag(2, 1);
    EXPECT_EQ(get_flag(3000), 1u);
    EXPECT_EQ(get_flag(3001), 0u);
    EXPECT_EQ(kit::call(game::FreeFlagTable).u32(), 1u);
    EXPECT_EQ(kit::r32(game::mem::flag_table), 0u);
    EXPECT_EQ(heap_used(), before);
}

TEST_F(GameFlagsTest, FlagGroupsAreSearchedButNeverMatch) {
    const uint32_t records = kit::alloc(8 * 3);
    for (uint32_t i = 0; i < 3; i++) kit::w8(records + 8 * i + game::mem::flag_group::key, static_cast<uint8_t>(10 + i));
    struct Case {
        uint32_t key, count, index;
    };
    for (const Case c : {Case{11, 3, 1}, Case{10, 3, 0}, Case{12, 2, 2}, Case{99, 3, 3}, Case{10, 0, 0}})
        EXPECT_EQ(kit::call(game::FindFlagGroup, c.key, records, c.count).u32(), c.index) << c.key << "/" << c.count;
    // Groups for statistic 4 and skill 7 in the game's arrays: the party's values are still
    // not mirrored, and nothing is read of the party.
    plant_flags(40);
    for (uint32_t base : {game::mem::stat_flag_groups, game::mem::skill_flag_groups}) {
        kit::w16(base, 20);
        kit::w16(base + 2, 25);
        kit::w8(base + game::mem::flag_group::key, base == game::mem::stat_flag_groups ? 4 : 7);
    }
    EXPECT_EQ(kit::call(game::FlagsFromPartyEvent, 4).u32(), 0u);
    EXPECT_EQ(kit::call(game::FlagsFromPartySkill, 7).u32(), 0u);
    for (uint32_t id = 0; id < 40; id++) EXPECT_EQ(value(id), 0) << id;
    EXPECT_EQ(changed(), 0u);
}

}  // namespace
}  // namespace worldtest
