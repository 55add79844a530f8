// The fight request: the battleground of each region code and the coin of codes 20 to 22;
// groups rolled from an encounter's counts, capped by the totals, the default creature when
// too few are rolled; thinning against the party's strength (the moved member skipped, a
// large tier scale held to the table); region fights reading their strength tier from the
// cartridge; StartMapFight filling the whole request.
#include "fight_fixture.h"
#include "world/hooks.h"
#include "memory/memory.h"

namespace fighttest {
namespace {

constexpr uint16_t kA = 0x211, kB = 0x222, kC = 0x233;
// Planted as one byte. The group holds 16-bit ids, so the tests expect this creature as 0x200 |
// 0x3C = 0x23C.
constexpr uint32_t kDefault = 0x3C;

// Adds writers for what the fight code reads from memory: the encounter record at data_, the id
// list at the start of fight_setup, and the thinning scale and factors. A test fills these, queues
// random answers in randoms_, calls the game routine and then reads the request back.
class MapFightTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        kit::w8(game::mem::fight_default_creature, kDefault);
        data_ = kit::alloc(game::mem::encounter_data::size);
    }
    // An entry is four bytes: the creature id at +0, its minimum count at +2 and its maximum count
    // at +3. lo members are always wanted; the hi - lo above them are drawn as extras.
    void entry(uint32_t i, uint16_t id, uint8_t lo, uint8_t hi) {
        kit::w16(data_ + 4 * i, id);
        kit::w8(data_ + 4 * i + 2, lo);
        kit::w8(data_ + 4 * i + 3, hi);
    }
    // Both bounds are for the whole group, across its entries. A roll that ends below least is
    // dropped for the default creature, and extras stop at most.
    void totals(uint16_t least, uint16_t most) {
        kit::w16(data_ + game::mem::encounter_data::least, least);
        kit::w16(data_ + game::mem::encounter_data::most, most);
    }
    // Writes ids straight into the request so that thinning can be tested without a roll. Slots
    // past the given ids keep what they held, and no end marker is added.
    static void plant_list(std::initializer_list<uint16_t> list) {
        uint32_t i = 0;
        for (uint16_t id : list) kit::w16(game::mem::fight_setup + 2 * i++, id);
    }
    // k decides how far the gap between party and creatures moves along the four factors, and the
    // chosen factor is the share of each entry's members to remove. With strength 5 against level
    // 10, k = 2 picks factors[1], while k = 8 gives 4 and is held to factors[3].
    void thin_table(float k, std::array<float, 4> factors) {
        kit::wf32(game::mem::fight_tier_scale, k);
        kit::wf32(0x800CD484, 2147483648.0f);
        for (uint32_t i = 0; i < 4; i++) kit::wf32(game::mem::fight_thin_factors + 4 * i, factors[i]);
    }
    uint32_t data_ = 0;
};

// The battleground kinds of the region codes, as the game's table gives them.
struct GroundRow {
    std::vector<uint8_t> codes;
    // Both ends are included, and lo == hi means the code has one fixed battleground.
    uint8_t lo, hi;
};
// Codes 20 to 22 are absent because a coin chooses their range; they have a test of their own.
const GroundRow kGroundRows[] = {
    {{0, 7}, 6, 7},    {{1, 24}, 2, 3}, {{2}, 0, 1},   {{3, 27}, 14, 15}, {{4}, 19, 19},         {{5, 17}, 4, 5},
    {{6}, 18, 18},     {{8}, 12, 13},   {{9}, 17, 17}, {{10}, 16, 16},    {{11}, 23, 23},        {{12}, 22, 22},
    {{13, 25}, 27, 27}, {{14}, 24, 24}, {{15}, 25, 25}, {{16}, 26, 26},   {{18}, 20, 20},        {{19, 23, 26}, 8, 11},
};

TEST_F(MapFightTest, EveryRegionCodeHasItsBattleground) {
    uint32_t seen = 0;
    for (const GroundRow& row : kGroundRows) {
        for (uint8_t code : row.codes) {
            SCOPED_TRACE(static_cast<int>(code));
            seen++;
            set_region(code);
            // The first pass leaves the random queue empty and expects the low end; the second
            // queues the high end. Together they show that both ends can be reached.
            for (bool high : {false, true}) {
                rec().clear();
                randoms_.clear();
                if (high) randoms_.push_back(row.hi);
                kit::call(game::PickBattleground, game::mem::fight_setup);
                EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::battleground), high ? row.hi : row.lo);
                // A range of one value is checked by its result alone, so this test does not
                // settle whether a draw is made for it.
                if (row.lo != row.hi) {
                    EXPECT_EQ(random_bounds(), (std::vector<uint32_t>{row.lo, row.hi}));
                }
                EXPECT_TRUE(rec_->calls_of("RollDice").empty());
            }
        }
    }
    EXPECT_EQ(seen, 25u);  // with the three coin codes, all of 0..27
}

TEST_F(MapFightTest, TheCoinOfCodesTwentyToTwentyTwoPicksEitherRange) {
    struct Case {
        uint8_t code;
        uint32_t coin, lo, hi;
    };
    // Coin 1 gives a range that differs by code, and coin 2 gives 8 to 11 for all three codes.
    const Case cases[] = {{20, 1, 6, 7}, {20, 2, 8, 11}, {21, 1, 2, 3}, {21, 2, 8, 11}, {22, 1, 0, 1}, {22, 2, 8, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code * 10 + c.coin);
        rec().clear();
        set_region(c.code);
        coin_ = c.coin;
        // The upper bound is queued because it differs between the two ranges of a code: for code
        // 20 it is 7 or 11.
        randoms_ = {c.hi};
        kit::call(game::PickBattleground, game::mem::fight_setup);
        EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::battleground), c.hi);
        EXPECT_EQ(random_bounds(), (std::vector<uint32_t>{c.lo, c.hi}));
        // This must stop the test on failure, since the next line indexes the first call.
        ASSERT_EQ(rec_->calls_of("RollDice").size(), 1u);
        EXPECT_EQ(rec_->calls_of("RollDice")[0].args, (std::vector<uint32_t>{1, 2}));
    }
}

TEST_F(MapFightTest, ACodeAboveTwentySevenLeavesTheKindAndDrawsNothing) {
    // 28 is the first code past the table, and 200 is far beyond it.
    for (uint8_t code : {28, 200}) {
        rec().clear();
        set_region(code);
        // A marker that no battleground range contains, so any write to the field would show.
        kit::w8(game::mem::fight_setup + game::mem::fight_setup_record::battleground, 0x55);
        kit::call(game::PickBattleground, game::mem::fight_setup);
        EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::battleground), 0x55);
        EXPECT_TRUE(rec_->calls_of("RandomInRange").empty());
        EXPECT_EQ(kit::read_string(game::mem::text_buffer), "fights:595");
    }
}

TEST_F(MapFightTest, TheRolledGroupTakesTheMinimumsThenExtrasUpToTheMaximumTotal) {
    struct Case {
        uint32_t extra;
        std::vector<uint16_t> group;
    };
    const Case cases[] = {
        {0, ids({kA, kA, kB})},
        {1, ids({kA, kA, kB, kB})},
        {2, ids({kA, kA, kB, kB})},  // stops at the maximum total of 4
    };
    // A has no room above its minimum and B has room for two. The minimums alone make 2 + 1 = 3,
    // which already meets the minimum total, so even an extra of 0 keeps the rolled group.
    entry(0, kA, 2, 2);
    entry(1, kB, 1, 3);
    totals(3, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        rec().clear();
        randoms_ = {c.extra};
        kit::call(game::BuildEnemyGroup, data_);
        EXPECT_EQ(enemies(), c.group);
        EXPECT_EQ(random_bounds(), (std::vector<uint32_t>{0, 2}));  // only B has room for extras
    }
}

TEST_F(MapFightTest, TooFewEnemiesGiveTheSingleDefaultCreature) {
    struct Case {
        const char* what;
        uint8_t lo, hi;
        uint16_t least, most;
        uint32_t extra;
        uint32_t written;  // by AddMinimumEnemies
    };
    // In the first case one minimum is written, yet a maximum total of 0 rejects it. In the
    // second, one minimum plus 0 extras makes 1, short of the 3 required.
    const Case cases[] = {
        {"maximum total 0", 1, 1, 1, 0, 0, 1},
        {"below the minimum total", 1, 3, 3, 5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entry(0, kA, c.lo, c.hi);
        totals(c.least, c.most);
        // Leftover ids fill the first slots, so a replacement that wrote only the first id would
        // leave 0x777 behind it.
        plant_list({0x777, 0x777, 0x777});
        EXPECT_EQ(kit::call(game::AddMinimumEnemies, game::mem::fight_setup, data_).u32(), c.written);
        randoms_ = {c.extra};
        // RollEnemyGroup only reports 0 for a group it rejects; putting in the default creature is
        // left to BuildEnemyGroup, called next.
        EXPECT_EQ(kit::call(game::RollEnemyGroup, game::mem::fight_setup, data_).u32(), 0u);
        // Queued again because the roll above may have used up the first answer.
        randoms_ = {c.extra};
        kit::call(game::BuildEnemyGroup, data_);
        EXPECT_EQ(enemies(), ids({static_cast<uint16_t>(0x200 | kDefault)}));
    }
}

TEST_F(MapFightTest, AGroupFullOfMinimumsTakesNoExtraPastTwelve) {
    // Twelve minimums with room left under a maximum total of 20: the extras of the next
    // entry must not be written past the twelve ids, over the encounter field.
    entry(0, kA, 12, 12);
    entry(1, kB, 0, 3);
    totals(1, 20);
    kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::field, 0x1234);
    // 12 + 3 = 15 is still under the maximum total of 20, so only the size of the id list can hold
    // these extras back.
    randoms_ = {3};
    EXPECT_EQ(kit::call(game::RollEnemyGroup, game::mem::fight_setup, data_).u32(), 12u);
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::field), 0x1234);
    std::vector<uint16_t> twelve(12, kA);
    EXPECT_EQ(enemies(), twelve);
}

TEST_F(MapFightTest, ThinningSkipsTheMemberMovedIntoTheRemovedPlace) {
    // P = 5 against an average level of 10 with K = 2: r = 1, factor 0.7. A appears three
    // times: remove 2. The first A goes, the second moves into its place and is skipped, the
    // third goes. B appears once: 0.7 of one removes none.
    entry(0, kA, 1, 3);
    entry(1, kB, 1, 1);
    for (uint16_t id : {kA, kB}) set_level(id, 10);
    strength_ = 5;
    thin_table(2.0f, {0.0f, 0.7f, 0.5f, 0.25f});
    // Trace: removing index 0 leaves A B A. The scan goes on at index 1, which is now B, so the A
    // that moved to index 0 is passed over. Index 2 is the second removal, leaving A B. The counts
    // round down: 0.7 * 3 = 2.1 gives 2, and 0.7 * 1 gives 0.
    plant_list({kA, kA, kB, kA});
    EXPECT_EQ(kit::call(game::ThinEnemyGroup, 4, data_).u32(), 2u);
    EXPECT_EQ(enemies(), ids({kA, kB}));
}

TEST_F(MapFightTest, ThinningLeavesTheGroupWhenThePartyIsNotWeaker) {
    struct Case {
        const char* what;
        uint32_t strength;
        uint8_t level;
        float first_factor;
    };
    // The first two cases have a party at or above the average level, so a factor of 0.5 must go
    // unused. In the third the party is weaker, but 0 * 3 removes nobody.
    const Case cases[] = {
        {"party as strong", 10, 10, 0.5f},
        {"creatures of level 0", 5, 0, 0.5f},
        {"factor 0", 1, 10, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entry(0, kA, 1, 3);
        set_level(kA, c.level);
        strength_ = c.strength;
        // All four factors are equal, so the outcome does not depend on which one is picked.
        thin_table(1.0f, {c.first_factor, c.first_factor, c.first_factor, c.first_factor});
        plant_list({kA, kA, kA, 0});
        EXPECT_EQ(kit::call(game::ThinEnemyGroup, 3, data_).u32(), 3u);
        EXPECT_EQ(enemies(), ids({kA, kA, kA}));
    }
    // An empty group has no members to average, and must still come back as 0.
    EXPECT_EQ(kit::call(game::ThinEnemyGroup, 0, data_).u32(), 0u);
}

TEST_F(MapFightTest, ALargeTierScaleUsesTheLastThinningFactor) {
    // K = 8, P = 5, average 10: r = 4, one past the four factors (the next float is K itself,
    // which would remove every A). The last factor, 0.5, removes one of the three A's.
    entry(0, kA, 1, 4);
    for (uint16_t id : {kA, kB}) set_level(id, 10);
    strength_ = 5;
    // Only the last factor is above zero, so a removal proves that it was the one used: 0.5 * 3 =
    // 1.5, cut to 1.
    thin_table(8.0f, {0.0f, 0.0f, 0.0f, 0.5f});
    // B counts towards the average level but has no entry in the encounter, so its three members
    // stay and only the first A goes.
    plant_list({kA, kB, kA, kB, kA, kB});
    EXPECT_EQ(kit::call(game::ThinEnemyGroup, 6, data_).u32(), 5u);
    EXPECT_EQ(enemies(), ids({kB, kA, kB, kA, kB}));
}

TEST_F(MapFightTest, ARegionFightReadsTheTierOfThePartysStrength) {
    struct Case {
        uint32_t strength, offset;
    };
    // Strengths on both sides of each boundary. Strength 11 gives offset 0x10, which is tier 2, so
    // the group must be 0x235, 0x213, 0x213.
    const Case cases[] = {{0, 0}, {5, 0}, {6, 8}, {10, 8}, {11, 0x10}, {15, 0x10}, {16, 0x18}, {20, 0x18}, {21, 0x20}, {60, 0x20}};
    constexpr uint8_t kCode = 3;
    // The table address is a console bus address; taking off kBus turns it into an index into the
    // rom bytes.
    const uint32_t row = fg::region_table + fg::region_row * kCode - carttest::Cartridge::kBus;
    cart_.rom.resize(row + fg::region_row, 0);
    for (uint32_t tier = 0; tier < 5; tier++) {
        // Each tier: {C + tier, 1, 1} and {A + tier, 1, 2}.
        carttest::put16(cart_.rom, row + 8 * tier, static_cast<uint16_t>(kC + tier));
        cart_.rom[row + 8 * tier + 2] = 1;
        cart_.rom[row + 8 * tier + 3] = 1;
        carttest::put16(cart_.rom, row + 8 * tier + 4, static_cast<uint16_t>(kA + tier));
        cart_.rom[row + 8 * tier + 6] = 1;
        cart_.rom[row + 8 * tier + 7] = 2;
    }
    set_region(kCode);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        rec().clear();
        carttest::g_reads.clear();
        strength_ = c.strength;
        randoms_ = {14, 1};  // the battleground, then one extra of the second entry
        // Cleared on each pass, so the 1 checked below comes from this call and not from the one
        // before.
        kit::w8(game::mem::fight_pending, 0);
        kit::call(game::StartRegionFight);
        // One read of 8 bytes means that only the chosen tier, two entries of four bytes, is
        // fetched and not the whole row.
        ASSERT_EQ(carttest::g_reads.size(), 1u);
        EXPECT_EQ(carttest::g_reads[0].address, fg::region_table + 80 * kCode + c.offset);
        EXPECT_EQ(carttest::g_reads[0].length, 8u);
        const uint16_t tier = static_cast<uint16_t>(c.offset / 8);
        // Totals 2..3 from the two entries: C, A, then the extra A.
        EXPECT_EQ(enemies(), ids({static_cast<uint16_t>(kC + tier), static_cast<uint16_t>(kA + tier),
                                  static_cast<uint16_t>(kA + tier)}));
        EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::battleground), 14);
        EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::kind), 2);
        EXPECT_EQ(kit::r8(game::mem::fight_pending), 1);
    }
}

TEST_F(MapFightTest, ARegionFightClearsTheMapFieldsOfTheRequest) {
    // These values stand for what an earlier map fight left behind. A region fight has no map
    // object, so none of them may carry over into its request.
    kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::field, 0x99);
    kit::w16(game::mem::fight_setup + game::mem::fight_setup_record::number, 978);
    kit::w8(game::mem::fight_setup + game::mem::fight_setup_record::formation, 7);
    kit::w8(game::mem::fight_setup + game::mem::fight_setup_record::placed, 1);
    // One zeroed row of 80 bytes is enough for region 0, and it makes both entries of the tier
    // empty.
    cart_.rom.resize(fg::region_table - carttest::Cartridge::kBus + 80, 0);
    set_region(0);
    kit::call(game::StartRegionFight);
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::field), 0);
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::number), 0);
    EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::formation), 0);
    EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::placed), 0);
    // An empty tier rolls nobody: the default creature.
    EXPECT_EQ(enemies(), ids({static_cast<uint16_t>(0x200 | kDefault)}));
}

uint32_t g_fair[3];
// Runs as a hook and copies the first three argument registers, to show that the hook sees the
// object, the number and the placement unchanged. The results sit in a global because a plain
// function has no access to the fixture.
void note_fair_fight(uint8_t*, recomp_context* ctx) {
    for (int i = 0; i < 3; i++) g_fair[i] = static_cast<uint32_t>(ctx->gpr[reg::a0 + i]);
}

TEST_F(MapFightTest, StartMapFightFillsTheWholeRequestFromTheObject) {
    const uint32_t object = kit::alloc(108);
    kit::w16(object + 0x14, 0x8421);                        // flags
    kit::w16(object + 0x1C, 0x0B0B);                        // trigger flag id
    // The encounter record lies inside the object from +0x28 on, so BuildEnemyGroup can be given a
    // pointer into the object.
    const uint32_t data = object + 0x28;
    kit::w16(data, kB);
    // Minimum and maximum are both 2, so the group is fixed and the one queued random number
    // serves the battleground.
    kit::w8(data + 2, 2);
    kit::w8(data + 3, 2);
    kit::w16(data + 0x22, 0x4321);                          // the encounter field, object +0x4A
    // The minimum and maximum totals, at object +0x50 and +0x52. The two B's lie within 1 to 6, so
    // the default creature is not used.
    kit::w16(data + 0x28, 1);
    kit::w16(data + 0x2A, 6);
    kit::w16(game::mem::section_grid_map_id, 9);
    kit::w16(game::mem::section_grid_centre_x, 12);
    kit::w16(game::mem::section_grid_centre_z, 17);
    kit::w8(game::mem::fight_setup + game::mem::fight_setup_record::kind, 0x66);                // not the map code's to write
    set_region(2);
    randoms_ = {1};
    game::hooks::set(game::hooks::world::morva_fair_fight, note_fair_fight);
    kit::call(game::StartMapFight, object, 900, 7);
    EXPECT_EQ((std::vector<uint32_t>{g_fair[0], g_fair[1], g_fair[2]}), (std::vector<uint32_t>{object, 900, 7}));
    EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::chart), 1);
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::map), 9);
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::section_x), 12);
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::section_z), 17);
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::field), 0x4321);
    // The second argument of StartMapFight is stored as the number and the third as the placement,
    // with placed set to 1 beside it.
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::number), 900);
    EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::placed), 1);
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::placement), 7);
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::trigger), 0x0B0B);
    EXPECT_EQ(kit::r16(game::mem::fight_setup + game::mem::fight_setup_record::trigger_flags), 0x8421);
    EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::kind), 0x66);
    EXPECT_EQ(kit::r8(game::mem::fight_setup + game::mem::fight_setup_record::battleground), 1);        // region 2: 0..1
    EXPECT_EQ(kit::r8(game::mem::fight_pending), 1);
    EXPECT_EQ(enemies(), ids({kB, kB}));
    EXPECT_EQ(kit::read_string(game::mem::text_buffer), "fights:789");
}

}  // namespace
}  // namespace fighttest
